#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace vl::test {

// Stands in for the desktop's browser (QDesktopServices) for the given URL
// schemes for as long as it lives, and records the addresses handed to it.
class BrowserRecorder : public QObject
{
    Q_OBJECT

public:
    explicit BrowserRecorder(const QStringList& schemes);
    ~BrowserRecorder() override;
    BrowserRecorder(const BrowserRecorder&) = delete;
    BrowserRecorder& operator=(const BrowserRecorder&) = delete;

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url);

private:
    const QStringList m_schemes;
};

} // namespace vl::test
