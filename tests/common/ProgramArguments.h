#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace vl::test {

// A program's command line as main() receives it: the texts in the local
// encoding, kept alive as long as this object, and a null-ended argv.
class ProgramArguments
{
public:
    explicit ProgramArguments(const QStringList& arguments)
    {
        for (const QString& argument : arguments)
            m_bytes.push_back(argument.toLocal8Bit());
        for (QByteArray& argument : m_bytes)
            m_argv.push_back(argument.data());
        m_argv.push_back(nullptr);
    }
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    [[nodiscard]] int argc() const { return int(m_bytes.size()); }
    [[nodiscard]] char** argv() { return m_argv.data(); }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<char*> m_argv;
};

} // namespace vl::test
