#pragma once

#include "ArkelioModel/IPC/PipeMessage.h"
#include "ArkelioModel/UIProcess/ArkelioPreferencesController.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// Bytes of a frame record, as they go down a pipe.
template <class Frame> std::string FrameBytes(const Frame& frame)
{
    return std::string(reinterpret_cast<const char*>(&frame), frame.length);
}

// A frame of `type` whose header claims `length`, followed by `payload`.
inline std::string RawFrame(std::uint32_t length, std::uint32_t type, const std::string& payload = std::string(),
    std::uint32_t sequenceId = ArkelioNative::NoReplySequenceId)
{
    const ArkelioNative::PipeMessage header{ length, type, sequenceId };
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

// Far above what a busy machine takes: a wait ends as soon as its state is there.
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 120000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A temporary user data folder that is also the pipes folder, with a
// controller made in it. Frames are handed to the controller directly.
class ControllerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("ARKELIO_PIPES_FOLDER", folder.path.c_str(), 1);
        controller = std::make_unique<ArkelioNative::ArkelioPreferencesController>();
    }

    bool Parse(std::string bytes)
    {
        ArkelioNative::BackupUpdateState state{};
        return Parse(bytes, state);
    }
    bool Parse(std::string bytes, ArkelioNative::BackupUpdateState& state)
    {
        // Held in a container, as the transport hands frames over.
        ArkelioNative::PipeMessageCharDataContainer frame(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        return controller->ParseMessage(frame.Message(), state);
    }

    TempUserDataFolder folder;
    std::unique_ptr<ArkelioNative::ArkelioPreferencesController> controller;
};
