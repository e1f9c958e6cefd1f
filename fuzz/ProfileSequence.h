#pragma once

// Random sequences of what a person's week does to one backup profile: two
// computers (two data folders, one home at the same place) sharing one
// drive; the drive plugged in, pulled out (while a profile is open, during a
// backup, with or without its empty mount folder left) and plugged back; a
// second engine on the same data folder (the tray agent beside the program),
// once or holding the profile open and saving it in a loop beside backups,
// saves and deletions; a password given or changed; the person's files
// changed (within one second or later), deleted, turned into folders and
// back; a backup, live backup, a save of settings, a restart, the profile
// deleted and made again; a pass held where its copies or its records are
// written while Stop (then Backup at once), a restore, a size estimate, log
// off or another Backup is asked, or held past 3 s; the drive pulled during
// a Backup that follows a live pass.
//
// After each step: the password given last, and only it, opens on every
// computer once it has seen the drive; no record is written with an older
// secretsRevision than it held; every content a run said backed up (the
// newest ones of each file, as many as the profile keeps versions) restores
// byte for byte on a computer that never saw the drive; nothing is said
// backed up by a run begun with the drive away; a deleted profile is listed
// nowhere; nothing is written outside the data folders, the drive and the
// restore's destination; each run's and restore's begin and end are its own,
// never inside another's, in the order asked, and a size estimate ends once;
// a poll, a start or stop of a job and log off never wait for a job, and no
// call takes long; live backup takes changes again once its drive is back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vl::sequence {

// Runs the steps that `bytes` choose on the stand-in engine, in a temporary
// folder of its own. The first byte makes the profile (bit 0: with a
// password; bits 1-2: the versions it keeps, 3, 1, 2 or 4); each further
// byte is a step: byte % 16 the step, byte / 16 its choice (step 1, a
// restart, with a choice of 4 or more is a pass held). `secondEngine` is
// the program that starts a second engine (SecondEngine.cpp). Empty when
// every check held after every step, else the steps taken and what failed.
// Leaves the engine reset.
std::string run(const std::uint8_t* bytes, std::size_t size, const std::string& secondEngine);

// `steps` bytes drawn from `seed`, the same on every run.
std::vector<std::uint8_t> stepsOf(std::uint64_t seed, std::size_t steps);

} // namespace vl::sequence
