// Kept apart from SHA1.cpp: the crypto library's header declares a function
// named like our SHA1 class.
#include "ArkelioModel/Framework/Sha1Blocks.h"

// The low-level block transform is deprecated API in OpenSSL 3, yet the only
// one that takes a running state from outside.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

void Sha1TransformBlocks(std::uint32_t* state, const unsigned char* data, std::size_t blocks)
{
    SHA_CTX context{};
    context.h0 = state[0];
    context.h1 = state[1];
    context.h2 = state[2];
    context.h3 = state[3];
    context.h4 = state[4];
    for (; blocks > 0; --blocks, data += 64)
        SHA1_Transform(&context, data);
    state[0] = context.h0;
    state[1] = context.h1;
    state[2] = context.h2;
    state[3] = context.h3;
    state[4] = context.h4;
}
