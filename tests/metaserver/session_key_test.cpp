// session_key_test.cpp: the lobby's key exchange and the packet wrap: the arithmetic, the key layout, the wrap's
// exact bytes and its round trip, and what a wrong key or a short body does.

#include "metaserver/session_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

// The seed is set before every test, so anything drawn from session_key_random is repeatable and
// does not depend on which tests ran earlier. TearDown resets the source so that the fixed seed
// does not outlive the test. Tests that compare exact values rely on being the first to draw after
// SetUp, or seed again themselves.
class session_key : public ::testing::Test {
protected:
    void SetUp() override { seed_session_key_random_for_tests(1); }
    void TearDown() override { reset_session_key_random_for_tests(); }
};

constexpr byte KEY[SESSION_KEY_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8};

std::vector<byte> body_of(int32_t size)
{
    std::vector<byte> body = std::vector<byte>(size_t(size));
    // The cast wraps modulo 256: 3, 10, 17 and so on up to 255 at index 36, then 6 at index 37.
    // Because 7 is odd, the pattern repeats only after 256 bytes, so shifted or swapped bytes show
    // up in a comparison.
    for (int32_t i = 0; i < size; ++i) body[size_t(i)] = byte(i * 7 + 3);
    return body;
}

} // namespace

TEST_F(session_key, the_power_of_known_exponents_and_the_fast_form_agree_with_the_plain_one)
{
    struct row {
        int32_t private_value, public_value;
    };
    // Worked by hand: 2^15 = 32768 = 32749 + 19; 2^32747 is the inverse of 2 modulo 32749.
    const row rows[] = {{0, 1}, {1, 2}, {15, 19}, {16, 38}, {SESSION_KEY_PRIME - 2, 16375}};
    // Each row goes through the object and through the static powerMod, which must agree. The last
    // value checks by hand: 2 * 16375 = 32750, which is 1 modulo 32749.
    for (const row &r : rows) {
        CDiffieHellman exchange(SESSION_KEY_PRIME, SESSION_KEY_GENERATOR);
        exchange.setPrivateKey(r.private_value);
        EXPECT_EQ(exchange.getPrivateKey(), r.private_value);
        EXPECT_EQ(exchange.getPublicKey(), r.public_value) << r.private_value;
        EXPECT_EQ(CDiffieHellman::powerMod(SESSION_KEY_GENERATOR, r.private_value, SESSION_KEY_PRIME), r.public_value);
    }
    // Bases up to a 16-bit peer value, and the exponents a private value or a stray 16-bit one can take.
    const int32_t bases[] = {0, 1, 2, 3, 12345, SESSION_KEY_PRIME - 1, SESSION_KEY_PRIME, SESSION_KEY_PRIME + 1, 65535};
    for (int32_t base : bases) {
        // The plain form is the reference here. For negative exponents the test fixes only that
        // both forms agree, not what they return.
        for (int32_t exponent = -2; exponent < 1200; ++exponent) {
            ASSERT_EQ(power_mod_by_squaring(base, exponent, SESSION_KEY_PRIME),
                CDiffieHellman::powerMod(base, exponent, SESSION_KEY_PRIME))
                << base << "^" << exponent;
        }
        // 4095 has its twelve low bits set while 4096 and 16384 have a single one, the two
        // extremes for a square-and-multiply loop. 32747 is the largest private value a remainder
        // by the prime less one can give.
        for (int32_t exponent : {4095, 4096, 16384, 32746, 32747, 65535}) {
            EXPECT_EQ(power_mod_by_squaring(base, exponent, SESSION_KEY_PRIME),
                CDiffieHellman::powerMod(base, exponent, SESSION_KEY_PRIME))
                << base << "^" << exponent;
        }
    }
    // Modulo 1 every remainder is 0, but a loop that starts its result at 1 and runs zero times
    // could still return 1. The two forms must treat that case alike.
    EXPECT_EQ(power_mod_by_squaring(5, 0, 1), CDiffieHellman::powerMod(5, 0, 1));
    EXPECT_EQ(power_mod_by_squaring(5, 3, 1), CDiffieHellman::powerMod(5, 3, 1));
}

TEST_F(session_key, private_values_come_from_the_clients_source_below_the_prime_less_one)
{
    std::vector<int32_t> expected;
    // The expected values are drawn first, and the source is then seeded again so that
    // getPublicKey sees the same sequence. This holds only while it draws one number per value, in
    // order, and reduces it in this way.
    for (int i = 0; i < 4; ++i) expected.push_back(session_key_random() % (SESSION_KEY_PRIME - 1));
    seed_session_key_random_for_tests(1);
    byte public_key[SESSION_KEY_SIZE], private_key[SESSION_KEY_SIZE];
    getPublicKey(public_key, private_key);
    for (int32_t k = 0; k < 4; ++k) {
        // Each key holds four 16-bit values, low byte first, at byte pairs 0-1, 2-3, 4-5 and 6-7.
        const int32_t private_value = private_key[2 * k] | private_key[2 * k + 1] << 8;
        const int32_t public_value = public_key[2 * k] | public_key[2 * k + 1] << 8;
        EXPECT_EQ(private_value, expected[size_t(k)]) << k;
        EXPECT_LT(private_value, SESSION_KEY_PRIME - 1);
        EXPECT_EQ(public_value, CDiffieHellman::powerMod(SESSION_KEY_GENERATOR, private_value, SESSION_KEY_PRIME)) << k;
    }
}

TEST_F(session_key, two_sides_derive_one_key_from_each_others_public_keys)
{
    struct row {
        byte a[SESSION_KEY_SIZE], b[SESSION_KEY_SIZE];
    };
    // Pairs are low byte first, so 0xEB, 0x7F is 0x7FEB = 32747, the largest private value, and
    // 0x34, 0x12 is 0x1234 = 4660.
    const row rows[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 2, 0, 3, 0, 4, 0}},
        {{0x34, 0x12, 0xEB, 0x7F, 1, 0, 0xFF, 0x00}, {0x21, 0x43, 0x00, 0x01, 0xEB, 0x7F, 0x10, 0x00}},
    };
    // Plays one side of the exchange: it works out the public key the peer would send from the
    // peer's private values, then combines that with its own private key. Calling it with the
    // arguments swapped plays the other side, and both must reach the same key because (g^a)^b
    // equals (g^b)^a.
    auto derive = [](const byte *own_private, const byte *peer_private, byte *session) {
        byte peer_public[SESSION_KEY_SIZE];
        for (int32_t k = 0; k < 4; ++k) {
            CDiffieHellman peer(SESSION_KEY_PRIME, SESSION_KEY_GENERATOR);
            peer.setPrivateKey(peer_private[2 * k] | peer_private[2 * k + 1] << 8);
            const int32_t value = peer.getPublicKey();
            peer_public[2 * k] = byte(value);
            peer_public[2 * k + 1] = byte(value >> 8);
        }
        getSessionKey(session, own_private, peer_public);
    };
    for (const row &r : rows) {
        byte from_a[SESSION_KEY_SIZE], from_b[SESSION_KEY_SIZE];
        derive(r.a, r.b, from_a);
        derive(r.b, r.a, from_b);
        EXPECT_EQ(memcmp(from_a, from_b, SESSION_KEY_SIZE), 0);
    }
    // Fresh pairs, as two clients make them.
    byte public_a[SESSION_KEY_SIZE], private_a[SESSION_KEY_SIZE], public_b[SESSION_KEY_SIZE], private_b[8];
    getPublicKey(public_a, private_a);
    getPublicKey(public_b, private_b);
    byte session_a[SESSION_KEY_SIZE], session_b[SESSION_KEY_SIZE];
    getSessionKey(session_a, private_a, public_b);
    getSessionKey(session_b, private_b, public_a);
    EXPECT_EQ(memcmp(session_a, session_b, SESSION_KEY_SIZE), 0);
    // The second pair continues the random sequence instead of starting it again. If both private
    // keys were the same, the equality above would prove nothing about an exchange.
    EXPECT_NE(memcmp(private_a, private_b, SESSION_KEY_SIZE), 0);
}

// The servers must produce these very bytes: worked out apart from the code, from seed 1 of the client's source.
TEST_F(session_key, a_seeded_wrap_gives_the_protocols_bytes)
{
    byte buffer[3 + WRAP_OVERHEAD] = {'a', 'b', 'c'};
    // The wrap works in place, so the buffer needs WRAP_OVERHEAD spare bytes behind the body: 3 +
    // 24 = 27. The exact bytes depend on the seed from SetUp, and an extra draw before this call
    // would change them.
    ASSERT_EQ(encodeData(buffer, 3, KEY), 27);
    const byte expected[27] = {0x32, 0x72, 0x0D, 0x6C, 0x8C, 0xE0, 0x8D, 0x00, 0xE5, 0x63, 0xA2, 0xEC, 0xB0, 0xA1, 0x61,
        0x20, 0x5E, 0x48, 0x75, 0x7F, 0x27, 0x77, 0x58, 0x79, 0xD5, 0x7E, 0xB0};
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);
    EXPECT_EQ(decodeData(buffer, 27, KEY), 3);
    EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
}

TEST_F(session_key, unwrapping_after_wrapping_gives_back_every_size)
{
    std::vector<int32_t> sizes;
    for (int32_t size = 0; size <= 300; ++size) sizes.push_back(size);
    // With the 24 bytes of overhead this makes a wrapped size of 16384.
    sizes.push_back(16360);
    for (int32_t size : sizes) {
        const std::vector<byte> body = body_of(size);
        std::vector<byte> buffer(body);
        buffer.resize(size_t(size + WRAP_OVERHEAD));
        ASSERT_EQ(encodeData(buffer.data(), size, KEY), size + WRAP_OVERHEAD);
        // The plain body must not be readable in the wrapped bytes. Short bodies are left out
        // because they could turn up by chance, and std::search finds an empty one at the very
        // start.
        if (size >= 16) {
            EXPECT_EQ(std::search(buffer.begin(), buffer.end(), body.begin(), body.end()), buffer.end());
        }
        ASSERT_EQ(decodeData(buffer.data(), size + WRAP_OVERHEAD, KEY), size);
        ASSERT_TRUE(std::equal(body.begin(), body.end(), buffer.begin())) << size;
    }
    byte buffer[WRAP_OVERHEAD];
    EXPECT_EQ(encodeData(buffer, -1, KEY), -1);
}

TEST_F(session_key, a_wrong_key_or_a_damaged_byte_fails_the_check_and_zeroes_the_body)
{
    struct row {
        const char *what;
        int32_t flipped_key_byte; // NONE: the key is right
        int32_t damaged_byte;     // NONE: the wrapped bytes are as sent
    };
    const row rows[] = {
        {"another key", 0, NONE},
        {"last key byte one bit off", 7, NONE},
        {"first wrapped byte", NONE, 0},
        {"a body byte", NONE, 30},
        {"last wrapped byte", NONE, 64 + WRAP_OVERHEAD - 1},
    };
    for (const row &r : rows) {
        std::vector<byte> buffer = body_of(64);
        buffer.resize(64 + WRAP_OVERHEAD);
        ASSERT_EQ(encodeData(buffer.data(), 64, KEY), 64 + WRAP_OVERHEAD);
        byte key[SESSION_KEY_SIZE];
        memcpy(key, KEY, sizeof(key));
        // One flipped bit is enough in both key rows: key byte 0 goes from 1 to 17, and key byte 7
        // from 8 to 24.
        if (r.flipped_key_byte != NONE) key[r.flipped_key_byte] ^= 0x10;
        if (r.damaged_byte != NONE) buffer[size_t(r.damaged_byte)] ^= 0x01;
        EXPECT_EQ(decodeData(buffer.data(), int32_t(buffer.size()), key), -1) << r.what;
        // The whole buffer is cleared, all 64 + 24 = 88 bytes, not just the part that held the
        // body.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), std::ptrdiff_t(buffer.size())) << r.what;
    }
}

TEST_F(session_key, a_body_too_short_for_the_frame_is_refused_untouched)
{
    for (int32_t size : {-1, 0, 1, WRAP_OVERHEAD - 1}) {
        // Exactly the bytes given, so that a read past them is caught under the sanitizers.
        const size_t allocated = size_t(size > 0 ? size : 1);
        std::unique_ptr<byte[]> buffer(new byte[allocated]);
        memset(buffer.get(), 0x5A, allocated);
        EXPECT_EQ(decodeData(buffer.get(), size, KEY), -1) << size;
        // Unlike a failed check, which zeroes the buffer, a size refusal must leave it alone.
        // Sizes -1 and 0 still get one allocated byte so that there is something to compare.
        EXPECT_EQ(std::count(buffer.get(), buffer.get() + allocated, 0x5A), std::ptrdiff_t(allocated)) << size;
    }
}
