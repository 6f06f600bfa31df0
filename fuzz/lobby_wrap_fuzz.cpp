// lobby_wrap_fuzz.cpp: wrapped lobby packet bodies as they arrive, under any session key: unwrapping reads and
// writes only the bytes given, a body that passes the check wraps and unwraps back to itself, and a failed one is
// left zeroed.

#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "metaserver/session_key.h"

using namespace vesk;

// The input: the 8-byte session key, then the wrapped body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::enter_fuzz_folder();
    if (size < size_t(SESSION_KEY_SIZE)) return 0;
    const byte *key = data;
    const size_t length = size - SESSION_KEY_SIZE;
    // A copy of exactly the body's size, so that any access past it is caught.
    std::vector<byte> body(data + SESSION_KEY_SIZE, data + size);
    const int32_t plain = decodeData(body.data(), int32_t(length), key);
    if (plain < 0) {
        for (byte value : body) {
            if (value != 0 && length >= size_t(WRAP_OVERHEAD)) __builtin_trap();
        }
        return 0;
    }
    if (size_t(plain) + size_t(WRAP_OVERHEAD) != length) __builtin_trap();
    std::vector<byte> again(body.begin(), body.begin() + plain);
    again.resize(length);
    seed_session_key_random_for_tests(uint32_t(length));
    if (encodeData(again.data(), plain, key) != int32_t(length)) __builtin_trap();
    if (decodeData(again.data(), int32_t(length), key) != plain) __builtin_trap();
    if (memcmp(again.data(), body.data(), size_t(plain)) != 0) __builtin_trap();
    return 0;
}
