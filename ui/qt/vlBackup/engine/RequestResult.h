#pragma once

#include <QMetaType>
#include <QString>

namespace vl::core {

// An engine's answer reduced to: error or not, how grave, which code, which
// message. Built from the answer's XML; never fails.
class RequestResult
{
public:
    RequestResult();
    virtual ~RequestResult();
    RequestResult(const RequestResult&) = default;
    RequestResult& operator=(const RequestResult&) = default;

    // An error result with the three texts as given.
    [[nodiscard]] static RequestResult fromValue(const QString& code, const QString& criticity, const QString& message);
    // Reads an engine answer after removing its as_xml wrapper.
    [[nodiscard]] static RequestResult fromXml(const QString& text);
    // Reads an application-engine event after removing its event wrapper.
    [[nodiscard]] static RequestResult fromXmlAPP(const QString& text);
    // Reads the status form or the error form of a cleaned answer.
    [[nodiscard]] static RequestResult fromErrorCode(const QString& text);

    [[nodiscard]] bool isError() const { return m_error; }
    [[nodiscard]] QString getCriticity() const { return m_criticity; }
    [[nodiscard]] QString getCode() const { return m_code; }
    [[nodiscard]] QString getMessage() const { return m_message; }

private:
    bool m_error = false;
    QString m_message;
    QString m_code;
    QString m_criticity;
};

} // namespace vl::core

Q_DECLARE_METATYPE(vl::core::RequestResult)
