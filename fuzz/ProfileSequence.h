#pragma once

// Random sequences of what a person's week does to one backup profile: two
// computers (two data folders and homes) sharing one drive, the drive
// plugged in or away at each start, a second engine on the same data folder
// (the tray agent beside the program), a password given or changed, a
// backup, a save of settings, a restart. After each step: the password
// given last, and only it, opens on every computer once it has seen the
// drive; every copy on the drive reads with the drive's record and that
// password; no record is written with an older secretsRevision than it held.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::sequence {

// Runs the steps that `bytes` choose (one byte a step) on the stand-in
// engine, in a temporary folder of its own; `secondEngine` is the program
// that starts a second engine on a data folder (SecondEngine.cpp). Empty
// when every check held after every step, else the steps taken and what
// failed. Leaves the engine reset.
std::string run(const std::uint8_t* bytes, std::size_t size, const std::string& secondEngine);

// `steps` bytes drawn from `seed`, the same on every run.
std::vector<std::uint8_t> stepsOf(std::uint64_t seed, std::size_t steps);

} // namespace vl::sequence
