#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>

#include "filter_graph.h"

namespace video {

// One job for the chain child: everything it needs already probed and resolved, so the child reads no
// source's facts again.
struct ChainRequest {
    ChainInputs inputs;
    QStringList input_files;  // in ffmpeg's input order, which numbers them in decoder complaints
    QString output;
    std::chrono::milliseconds stall_limit{0};
    int encoder_threads = 0;
};

// The request as one JSON text.
QByteArray chain_request_json(const ChainRequest& request);
// Throws core::Error for a text that is not a request.
ChainRequest parse_chain_request(const QByteArray& json);

}  // namespace video
