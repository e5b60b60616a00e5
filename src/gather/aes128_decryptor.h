#pragma once

#include <QByteArray>
#include <string>

#include "core/error.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace gather {

// Bytes that do not decrypt to a whole padded message: a wrong key, a wrong IV or a damaged segment.
class DecryptError : public core::Error {
  public:
    using core::Error::Error;
};

// AES-128-CBC with PKCS#7 padding, fed piece by piece as a segment arrives.
class Aes128Decryptor {
  public:
    // key and iv are 16 bytes each; throws core::Error otherwise.
    Aes128Decryptor(const QByteArray& key, const QByteArray& iv);
    ~Aes128Decryptor();
    Aes128Decryptor(const Aes128Decryptor&) = delete;
    Aes128Decryptor& operator=(const Aes128Decryptor&) = delete;

    // Plain bytes of the piece (the last block is held back until finish()).
    std::string update(const char* data, std::size_t size);
    // The rest, padding removed; throws DecryptError when the padding is wrong.
    std::string finish();

  private:
    EVP_CIPHER_CTX* context_;
};

}  // namespace gather
