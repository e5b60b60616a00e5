/*
 * Decrypts one AES-128-CBC message through a single OpenSSL context, which carries the chaining
 * value and any unfinished block from one call to the next. Pieces must therefore reach update()
 * in stream order, followed by one finish() for the tail. A failed step is reported by exception.
 */
#include "aes128_decryptor.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>

namespace gather {

namespace {

constexpr int kBlock = 16;

}  // namespace

Aes128Decryptor::Aes128Decryptor(const QByteArray& key, const QByteArray& iv)
    : context_(EVP_CIPHER_CTX_new()) {
    if (!context_) throw core::Error("cannot create a cipher context");
    if (key.size() != kBlock || iv.size() != kBlock) {
        // The destructor does not run when a constructor throws, so both failing paths below free
        // the context themselves.
        EVP_CIPHER_CTX_free(context_);
        throw core::Error("an AES-128 key and IV are 16 bytes each");
    }
    if (EVP_DecryptInit_ex(context_, EVP_aes_128_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()),
                           reinterpret_cast<const unsigned char*>(iv.data())) != 1) {
        EVP_CIPHER_CTX_free(context_);
        throw core::Error("cannot start AES-128 decryption");
    }
}

Aes128Decryptor::~Aes128Decryptor() {
    EVP_CIPHER_CTX_free(context_);
}

std::string Aes128Decryptor::update(const char* data, std::size_t size) {
    std::string plain;
    for (std::size_t offset = 0; offset < size;) {
        // EVP takes int lengths.
        const int piece = static_cast<int>(std::min<std::size_t>(size - offset, INT_MAX - kBlock));
        const std::size_t before = plain.size();
        // A block held back by the previous call can come out with this one, so the output may
        // exceed the input. A first piece of 16 bytes yields nothing; a next one of 17 then yields
        // 32, within the 33 reserved.
        plain.resize(before + static_cast<std::size_t>(piece) + kBlock);
        int written = 0;
        if (EVP_DecryptUpdate(context_, reinterpret_cast<unsigned char*>(plain.data() + before), &written,
                              reinterpret_cast<const unsigned char*>(data + offset), piece) != 1)
            throw DecryptError("AES-128 decryption failed");
        plain.resize(before + static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(piece);
    }
    return plain;
}

std::string Aes128Decryptor::finish() {
    std::string plain(kBlock, '\0');
    int written = 0;
    if (EVP_DecryptFinal_ex(context_, reinterpret_cast<unsigned char*>(plain.data()), &written) != 1)
        throw DecryptError("the segment does not decrypt with its key (bad padding)");
    plain.resize(static_cast<std::size_t>(written));
    return plain;
}

}  // namespace gather
