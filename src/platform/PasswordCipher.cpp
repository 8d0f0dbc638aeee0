/*
 * Encrypt fills one buffer in place: a random nonce first, the GCM ciphertext right after it, and
 * the tag at the end. Decrypt reads the same layout back and verifies the tag before it hands out
 * any bytes. Both derive the key through keyBytes, so the same key text always gives the same 16
 * bytes. Failures return empty bytes and log through logLine, except that Decrypt stays silent
 * when the caller passes ok.
 */
#include "platform/PasswordCipher.h"

#include "platform/SystemLog.h"

#include <QCryptographicHash>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;
constexpr int kKeySize = 16;

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// Key text of exactly 16 UTF-8 bytes is used as it is; any other length is hashed and cut to 16
// bytes, so AES-128 always gets a full key.
QByteArray keyBytes(const QString& key) {
    QByteArray bytes = key.toUtf8();
    if (bytes.size() != kKeySize)
        bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(kKeySize);
    return bytes;
}

void logLine(const QString& text) {
    SystemLog::Write(SystemLog::LongTime() + QStringLiteral(" Vantler password cipher: ") + text);
}

const unsigned char* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

unsigned char* bytesOf(QByteArray& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}
} // namespace

QByteArray PasswordCipher::Encrypt(const QByteArray& data, const QString& key, int offset) {
    if (offset != 0) {
        logLine(QStringLiteral("only offset 0 is supported; nothing enciphered"));
        return {};
    }
    const QByteArray k = keyBytes(key);
    // For 5 bytes of data the buffer is 12 + 5 + 16 = 33 bytes, because GCM adds no padding and
    // the ciphertext is as long as the data.
    QByteArray out(kNonceSize + data.size() + kTagSize, '\0');
    unsigned char* nonce = bytesOf(out);
    unsigned char* body = nonce + kNonceSize;
    Context ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    // The chain stops at the first failing step. The comma expressions keep how much Update wrote,
    // so Final appends after it. The size check ensures the tag lands directly after the
    // ciphertext.
    const bool ok = ctx && RAND_bytes(nonce, kNonceSize) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(k), nonce) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), body, &len, bytesOf(data), int(data.size())) == 1 &&
                    (total = len, EVP_EncryptFinal_ex(ctx.get(), body + total, &len) == 1) &&
                    (total += len, total == data.size()) &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, body + total) == 1;
    if (!ok) {
        logLine(QStringLiteral("enciphering failed"));
        return {};
    }
    return out;
}

QByteArray PasswordCipher::Decrypt(const QByteArray& data, const QString& key, int offset, bool* ok) {
    if (ok)
        *ok = false;
    if (offset != 0) {
        logLine(QStringLiteral("only offset 0 is supported; nothing deciphered"));
        return {};
    }
    if (data.isEmpty()) {
        if (ok)
            *ok = true;
        return {};
    }
    // Anything under 12 + 16 = 28 bytes cannot hold both a nonce and a tag.
    if (data.size() < kNonceSize + kTagSize) {
        if (!ok)
            logLine(QStringLiteral("a stored password is too short to be deciphered; it reads as empty"));
        return {};
    }
    const QByteArray k = keyBytes(key);
    const qsizetype bodySize = data.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = bytesOf(data);
    const unsigned char* body = nonce + kNonceSize;
    // The tag is copied into its own array because the set-tag call takes a writable pointer; it
    // must be set before Final, which checks it.
    QByteArray tag = data.right(kTagSize);
    QByteArray out(bodySize, '\0');
    Context ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    const bool opened =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytesOf(k), nonce) == 1 &&
        EVP_DecryptUpdate(ctx.get(), bytesOf(out), &len, body, int(bodySize)) == 1 &&
        (total = len, EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, bytesOf(tag)) == 1) &&
        EVP_DecryptFinal_ex(ctx.get(), bytesOf(out) + total, &len) == 1;
    if (!opened) {
        // The deciphered bytes are not trustworthy: nothing of them leaves this function.
        out.fill('\0');
        if (!ok)
            logLine(
                QStringLiteral("a stored password could not be deciphered (wrong key or changed text); it "
                               "reads as empty"));
        return {};
    }
    // Update and Final together report how many plaintext bytes they wrote, and the buffer is cut
    // to that count.
    out.truncate(total + len);
    if (ok)
        *ok = true;
    return out;
}
