/*
 * Computes SHA-1 over bytes altered by a repeating key, from memory or from a file read in chunks.
 * Both overloads feed a local KeyedSha1, which owns the library's context until the digest is
 * taken or a step fails. Both clear the output before hashing, so a failure leaves it null.
 */
#include "security/digest.h"

#include "package/drm_file.h"
#include "platform/drm/file_access.h"
#include "platform/ssl/crypto.h"
#include "security/keys.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>
#include <utility>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = -1;

// The key index restarts with each chunk; digests already on phones depend on it.
constexpr int kChunkSize = 3072;

class KeyedSha1 {
public:
    KeyedSha1(const char* key, int keyLen)
    {
        if (key && keyLen > 0)
            m_key = {key, key + keyLen};
        sb_SHA1Begin(&m_context);
    }
    ~KeyedSha1() { end(nullptr); }
    Q_DISABLE_COPY_MOVE(KeyedSha1)

    /// Applies the key to the bytes in place. A failure shows in finish().
    void add(std::span<char> bytes)
    {
        plix::applyKey(bytes, m_key);
        if (m_context && sb_SHA1Hash(m_context, {bytes.data(), std::ssize(bytes)}) != SSL_Ok)
            end(nullptr);
    }

    int finish(std::unique_ptr<J2ME_SEC_String>& out)
    {
        char digest[kSha1Size];
        if (!end(digest))
            return kFailed;
        out = std::make_unique<J2ME_SEC_String>(digest, kSha1Size);
        return kOk;
    }

private:
    bool end(char* digest)
    {
        // Clears the member before ending the context, so it is ended only once: after a failed
        // add(), finish() and the destructor find null and stop there.
        return m_context && sb_SHA1End(std::exchange(m_context, nullptr), digest) == SSL_Ok;
    }

    std::string_view m_key;
    sb_Context* m_context = nullptr;
};

} // namespace

int J2ME_SEC_SHA1(std::unique_ptr<J2ME_SEC_String>& out, const char* data, int len, const char* key,
                  int keyLen)
{
    // The key is applied in place, so the caller's bytes need a copy. It is made before the reset
    // because `data` may point into the old `out`.
    J2ME_SEC_String copy(data, len);
    out.reset();
    if (copy.length != len)
        return kFailed;

    KeyedSha1 sha1(key, keyLen);
    sha1.add({copy.data.get(), static_cast<std::size_t>(copy.length)});
    return sha1.finish(out);
}

int J2ME_SEC_SHA1(std::unique_ptr<J2ME_SEC_String>& out, const char* path, const char* key,
                  int keyLen)
{
    const std::unique_ptr<FILE, decltype(&mfclose)> file(
        path ? plix::openRegularContent(path) : nullptr, mfclose);
    out.reset();
    if (!file)
        return kFailed;

    KeyedSha1 sha1(key, keyLen);
    std::array<char, kChunkSize> chunk{};
    // With a key of 20 bytes, byte 3071 meets key byte 11, but byte 3072 meets key byte 0, not 12.
    while (const std::size_t count = mfread(chunk.data(), 1, chunk.size(), file.get()))
        sha1.add({chunk.data(), count});
    return std::ferror(file.get()) ? kFailed : sha1.finish(out);
}
