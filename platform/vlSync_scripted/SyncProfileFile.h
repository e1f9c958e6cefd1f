#pragma once

// A profile's settings on the drive ("profile.ini", the INI form the engine
// has always kept them in), read and written through the guarded file path:
// a link, pipe or oversized file at its place is a damaged profile, and a
// write goes to a temporary file renamed into place.

#include "GuardedFolder.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vl::sync {

class ProfileFile
{
public:
    // Larger than any profile the engine writes.
    static constexpr std::uint64_t kMostBytes = 64 * 1024;

    // The values kept at `file`; an empty profile when none is there. Why it
    // cannot be read, in English, in `failure`.
    static ProfileFile read(const std::filesystem::path& file);

    [[nodiscard]] bool isReadable() const { return m_failure.empty(); }
    [[nodiscard]] const std::string& failure() const { return m_failure; }

    [[nodiscard]] bool contains(const QString& key) const { return m_values.count(key) != 0; }
    [[nodiscard]] QString text(const QString& key) const;
    [[nodiscard]] std::optional<qint64> number(const QString& key) const;
    [[nodiscard]] bool flag(const QString& key) const;

    void set(const QString& key, const QString& value) { m_values[key] = value; }
    void set(const QString& key, qint64 value) { m_values[key] = QString::number(value); }
    void setFlag(const QString& key, bool value) { m_values[key] = value ? QStringLiteral("true") : QStringLiteral("false"); }
    void remove(const QString& key) { m_values.erase(key); }

    // Empty when written; why not otherwise.
    [[nodiscard]] std::string save(const std::filesystem::path& file) const;
    // The same for the file `name` in the open folder `folder`.
    [[nodiscard]] std::string save(const vl::guarded::Folder& folder, const std::string& name) const;

private:
    [[nodiscard]] std::string serialised() const;

    std::map<QString, QString> m_values;
    std::string m_failure;
};

} // namespace vl::sync
