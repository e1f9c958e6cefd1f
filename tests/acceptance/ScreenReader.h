#pragma once

#include <QString>
#include <QStringList>

// Reads what a program shows the way a screen reader does: through the
// accessibility bus (AT-SPI) of the desktop session the program runs in.
// Reads only; nothing on the program's screen is changed.
class ScreenReader
{
public:
    // `sessionBus` is the session bus address of the program's desktop; the
    // accessibility bus is asked of it at each reading, as it starts with
    // the first program that asks for it.
    explicit ScreenReader(QString sessionBus);
    ~ScreenReader();

    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // The texts of the cells of every table on the screen now (its own and
    // its window showing), row by row; empty when the bus or no table is there.
    QStringList shownTableCells();
    // The names of the push buttons on the screen now (their own and their
    // window showing), as a screen reader reads them out.
    QStringList shownButtons();

private:
    bool connect();

    QString m_sessionBus;
    QString m_sessionName;
    QString m_accessibilityName;
    bool m_connected = false;
};
