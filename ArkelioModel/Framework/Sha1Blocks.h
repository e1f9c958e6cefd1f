#pragma once

#include <cstddef>
#include <cstdint>

// Runs the SHA-1 compression function over whole 64-byte blocks, updating
// the five state words in place.
void Sha1TransformBlocks(std::uint32_t* state, const unsigned char* data, std::size_t blocks);
