// session_key.cpp: the lobby connection's session key and the packet wrap.
//
// The key is four independent exchanges on a 15-bit prime, so it protects nothing against a determined listener;
// it exists because the lobby servers speak it. The wrap chains every byte into its neighbours twice and then mixes
// in the key, so the check words at both ends detect a wrong key or a damaged body.

#include "metaserver/session_key.h"

#include <cstring>
#include <ctime>

#include "foundation/errors.h"

namespace vesk {

// One source per thread: a server thread beside the client never shares its state.
static thread_local struct {
    bool seeded;
    uint64_t state;
} session_key_random_globals;

static void seed_session_key_random(uint64_t seed)
{
    session_key_random_globals.seeded = true;
    session_key_random_globals.state = seed;
}

// 0 to 2^31 - 1, the range of the platform's rand(), from a 64-bit linear congruential step.
int32_t session_key_random()
{
    if (!session_key_random_globals.seeded) seed_session_key_random(uint64_t(time(nullptr)));
    uint64_t &state = session_key_random_globals.state;
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return int32_t(state >> 33);
}

void seed_session_key_random_for_tests(uint32_t seed)
{
    seed_session_key_random(seed);
}

void reset_session_key_random_for_tests()
{
    session_key_random_globals = {};
}

// ---------- one exchange

CDiffieHellman::CDiffieHellman(int32_t nPrime, int32_t nGenerator)
    : m_nPrime(nPrime), m_nGenerator(nGenerator), m_nPrivateKey(NONE)
{
    if (!(nPrime < 32768)) vhalt("nPrime < 32768");
    if (!(nGenerator < nPrime)) vhalt("nGenerator < nPrime");
    // The source seeds itself; drawing nothing here keeps the sequence a seeded test expects.
}

void CDiffieHellman::makePrivateKey()
{
    m_nPrivateKey = session_key_random() % (m_nPrime - 1);
}

int32_t CDiffieHellman::getPrivateKey()
{
    if (m_nPrivateKey == NONE) makePrivateKey();
    return m_nPrivateKey;
}

int32_t CDiffieHellman::getPublicKey()
{
    return power_mod_by_squaring(m_nGenerator, getPrivateKey(), m_nPrime);
}

int32_t CDiffieHellman::getSessionKey(int32_t nPeerPublicKey)
{
    return power_mod_by_squaring(nPeerPublicKey, getPrivateKey(), m_nPrime);
}

int32_t CDiffieHellman::powerMod(int32_t nBase, int32_t nExponent, int32_t nModulus)
{
    uint64_t result = 1;
    for (int32_t i = 0; i < nExponent; ++i) result = result * uint64_t(uint32_t(nBase)) % uint64_t(nModulus);
    return int32_t(result);
}

// As in the plain form, an exponent of 0 (or below) gives 1 unreduced, whatever the modulus.
int32_t power_mod_by_squaring(int32_t base, int32_t exponent, int32_t modulus)
{
    if (exponent <= 0) return 1;
    const uint64_t m = uint64_t(modulus);
    uint64_t square = uint64_t(uint32_t(base)) % m;
    uint64_t result = 1;
    for (uint32_t e = uint32_t(exponent); e; e >>= 1) {
        if (e & 1) result = result * square % m;
        if (e > 1) square = square * square % m;
    }
    return int32_t(result);
}

// ---------- the key

static void put_key_value(byte *key, int32_t k, int32_t value)
{
    key[2 * k] = byte(value);
    key[2 * k + 1] = byte(value >> 8);
}

static int32_t key_value(const byte *key, int32_t k)
{
    return int32_t(key[2 * k]) | int32_t(key[2 * k + 1]) << 8;
}

void getPublicKey(byte public_key[SESSION_KEY_SIZE], byte private_key[SESSION_KEY_SIZE])
{
    for (int32_t k = 0; k < SESSION_KEY_SIZE / 2; ++k) {
        CDiffieHellman exchange(SESSION_KEY_PRIME, SESSION_KEY_GENERATOR);
        put_key_value(private_key, k, exchange.getPrivateKey());
        put_key_value(public_key, k, exchange.getPublicKey());
    }
}

void getSessionKey(byte session_key[SESSION_KEY_SIZE], const byte private_key[SESSION_KEY_SIZE],
    const byte peer_public_key[SESSION_KEY_SIZE])
{
    for (int32_t k = 0; k < SESSION_KEY_SIZE / 2; ++k) {
        CDiffieHellman exchange(SESSION_KEY_PRIME, SESSION_KEY_GENERATOR);
        exchange.setPrivateKey(key_value(private_key, k));
        put_key_value(session_key, k, exchange.getSessionKey(key_value(peer_public_key, k)));
    }
}

// ---------- the wrap

// The random words mean nothing; stored low byte first so that a seeded wrap is the same on every machine.
static void put_random_word(byte *destination)
{
    const uint32_t value = uint32_t(session_key_random()) * uint32_t(session_key_random());
    for (int32_t i = 0; i < 4; ++i) destination[i] = byte(value >> (8 * i));
}

static void mix_session_key(byte *b, int32_t n, const byte session_key[SESSION_KEY_SIZE])
{
    for (int32_t j = 0; j < n; ++j) b[j] ^= session_key[j % SESSION_KEY_SIZE];
}

int32_t encodeData(void *buffer, int32_t size, const byte session_key[SESSION_KEY_SIZE])
{
    if (size < 0) return NONE;
    byte *b = static_cast<byte *>(buffer);
    const int32_t n = size + WRAP_OVERHEAD;
    memmove(b + 12, b, size_t(size));
    put_random_word(b);
    memcpy(b + 4, szPacketCheck1, WRAP_CHECK_SIZE);
    memcpy(b + size + 12, szPacketCheck2, WRAP_CHECK_SIZE);
    put_random_word(b + size + 20);
    // The passes wrap round only in their last (or first) few steps, which take the index modulo n.
    int32_t i = 1;
    for (; i <= n - 2; ++i) {
        b[i - 1] ^= b[i];
        b[i + 1] ^= b[i - 1];
    }
    for (; i <= n; ++i) {
        b[i - 1] ^= b[i % n];
        b[(i + 1) % n] ^= b[i - 1];
    }
    int32_t k = n - 1;
    for (; k >= 3; --k) {
        b[k] ^= b[k - 1];
        b[k - 3] ^= b[k];
    }
    for (; k >= 0; --k) {
        b[k] ^= b[(k - 1 + n) % n];
        b[(k - 3 + n) % n] ^= b[k];
    }
    mix_session_key(b, n, session_key);
    return n;
}

int32_t decodeData(void *buffer, int32_t size, const byte session_key[SESSION_KEY_SIZE])
{
    if (size < WRAP_OVERHEAD) return NONE;
    byte *b = static_cast<byte *>(buffer);
    const int32_t n = size;
    mix_session_key(b, n, session_key);
    int32_t k = 0;
    for (; k < 3; ++k) {
        b[(k - 3 + n) % n] ^= b[k];
        b[k] ^= b[(k - 1 + n) % n];
    }
    for (; k < n; ++k) {
        b[k - 3] ^= b[k];
        b[k] ^= b[k - 1];
    }
    int32_t i = n;
    for (; i > n - 2; --i) {
        b[(i + 1) % n] ^= b[i - 1];
        b[i - 1] ^= b[i % n];
    }
    for (; i >= 1; --i) {
        b[i + 1] ^= b[i - 1];
        b[i - 1] ^= b[i];
    }
    if (memcmp(b + 4, szPacketCheck1, WRAP_CHECK_SIZE) != 0
        || memcmp(b + n - 12, szPacketCheck2, WRAP_CHECK_SIZE) != 0) {
        memset(b, 0, size_t(n));
        return NONE;
    }
    memmove(b, b + 12, size_t(n - WRAP_OVERHEAD));
    return n - WRAP_OVERHEAD;
}

} // namespace vesk
