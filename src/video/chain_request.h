#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

#include "chain_inputs.h"

namespace video {

// One job for the chain child: everything it needs already probed and resolved, so the child reads no
// source's facts again; it plans the inputs as the parent did.
struct ChainRequest {
    ChainInputs inputs;
    QString output;
    std::chrono::milliseconds stall_limit{0};
    int encoder_threads = 0;
};

// The request as one JSON text.
QByteArray chain_request_json(const ChainRequest& request);
// Throws core::Error for a text that is not a request.
ChainRequest parse_chain_request(const QByteArray& json);
// The checks a request passed before the program sent it, for one that came from elsewhere: throws
// OptionError for an option out of its range or an output that is one of the files the chain reads.
void check_chain_request(const ChainRequest& request);

}  // namespace video
