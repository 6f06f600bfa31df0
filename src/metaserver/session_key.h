// session_key.h: the lobby connection's session key (four small Diffie-Hellman exchanges) and the wrap every packet
// body travels in once the key is set. The constants below are the protocol's: the test lobby server includes this
// header, so client and server cannot drift apart.
#pragma once

#include <cstdint>

#include "foundation/cseries.h"

namespace vesk {

// The modulus and generator of every exchange (2 is a primitive root of 32749, the largest prime below 32768).
inline constexpr int32_t SESSION_KEY_PRIME = 32749;
inline constexpr int32_t SESSION_KEY_GENERATOR = 2;
static_assert(SESSION_KEY_PRIME < 32768 && SESSION_KEY_GENERATOR < SESSION_KEY_PRIME);

// The frame of a wrapped body: a random word, check word 1, the body, check word 2, a random word.
inline constexpr int32_t SESSION_KEY_SIZE = 8;
inline constexpr int32_t WRAP_CHECK_SIZE = 8;
inline constexpr int32_t WRAP_OVERHEAD = 4 + WRAP_CHECK_SIZE + WRAP_CHECK_SIZE + 4;
inline constexpr byte szPacketCheck1[WRAP_CHECK_SIZE] = {0x56, 0x45, 0x53, 0x4B, 0x9E, 0x21, 0xC7, 0x03};
inline constexpr byte szPacketCheck2[WRAP_CHECK_SIZE] = {0x3A, 0xD4, 0x0F, 0x81, 0x6B, 0xE2, 0x17, 0x5C};

// The byte the password's block is filled with before the program's own scramble (answer form 1).
inline constexpr byte PASSWORD_SCRAMBLE_FILL_BYTE = 0xA5;

// One exchange: a private exponent and the powers of the generator and of the peer's value.
class CDiffieHellman {
public:
    CDiffieHellman(int32_t nPrime, int32_t nGenerator);

    int32_t getPrivateKey();
    int32_t getPublicKey();
    int32_t getSessionKey(int32_t nPeerPublicKey);
    void setPrivateKey(int32_t nPrivateKey) { m_nPrivateKey = nPrivateKey; }
    void makePrivateKey();
    // base^exponent mod modulus by one multiplication per unit of the exponent.
    static int32_t powerMod(int32_t nBase, int32_t nExponent, int32_t nModulus);

private:
    int32_t m_nPrime;
    int32_t m_nGenerator;
    int32_t m_nPrivateKey;
};

// The same power by squaring and multiplying; identical results for every base, exponent and positive modulus.
int32_t power_mod_by_squaring(int32_t base, int32_t exponent, int32_t modulus);

// Four fresh exchanges: value k of each key goes to bytes 2k (low) and 2k + 1 (high).
void getPublicKey(byte public_key[SESSION_KEY_SIZE], byte private_key[SESSION_KEY_SIZE]);
// The shared key from the own private key and the peer's public key, laid out as above.
void getSessionKey(byte session_key[SESSION_KEY_SIZE], const byte private_key[SESSION_KEY_SIZE],
    const byte peer_public_key[SESSION_KEY_SIZE]);

// Wraps size plain bytes in place; the buffer holds WRAP_OVERHEAD more. The wrapped size, or -1 for a negative size.
int32_t encodeData(void *buffer, int32_t size, const byte session_key[SESSION_KEY_SIZE]);
// Unwraps size wrapped bytes in place, the body moved to the start. The plain size, or -1 when the size cannot
// hold the frame or a check word does not match (the wrapped bytes are then zeroed).
int32_t decodeData(void *buffer, int32_t size, const byte session_key[SESSION_KEY_SIZE]);

// The client's own random source for private values and the wrap's random words, kept apart from the game's
// generators; it seeds itself from the time of day on first use.
int32_t session_key_random();
// Test seams: a seeded source, and back to unseeded (seeded from the time again on next use).
void seed_session_key_random_for_tests(uint32_t seed);
void reset_session_key_random_for_tests();

} // namespace vesk
