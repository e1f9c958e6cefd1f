#include "view/shell/PathText.h"

#include "view/shell/ViewText.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QTextBoundaryFinder>

namespace vl::view {

namespace {

// A line may break after it; it takes no room.
constexpr QChar kBreak(0x200B);
constexpr QChar kEllipsis(0x2026);
// Runs longer than this may break anywhere: a word of a sentence stays whole.
constexpr int kLongRun = 32;
// The most of one run a window shows: a few lines of a narrow window,
// the drive's end and the file's end of a path.
constexpr int kMostShown = 320;

const char* const kCopyAction = "copyWholeText";

// `run` with a break allowed between any two of its letters (never inside one).
QString breakAnywhere(const QString& run)
{
    if (run.size() <= kLongRun)
        return run;
    QString out;
    out.reserve(run.size() * 2);
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, run);
    qsizetype from = 0;
    for (qsizetype to = letters.toNextBoundary(); to > 0; to = letters.toNextBoundary()) {
        out += QStringView(run).mid(from, to - from);
        if (to < run.size())
            out += kBreak;
        from = to;
    }
    return out;
}

// `run` shortened in its middle to kMostShown characters, letters whole.
QString shortened(const QString& run)
{
    if (run.size() <= kMostShown)
        return run;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, run);
    letters.setPosition(kMostShown / 2);
    const qsizetype head = letters.isAtBoundary() ? letters.position() : letters.toPreviousBoundary();
    letters.setPosition(run.size() - (kMostShown - kMostShown / 2 - 1));
    const qsizetype tail = letters.isAtBoundary() ? letters.position() : letters.toNextBoundary();
    return run.left(head) + kEllipsis + run.mid(tail);
}

// `text` with `change` made to each of its runs without a space.
template <class Change> QString eachRun(const QString& text, Change change)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at <= text.size(); ++at) {
        if (at < text.size() && !text.at(at).isSpace())
            continue;
        out += change(text.mid(start, at - start));
        if (at < text.size())
            out += text.at(at);
        start = at + 1;
    }
    return out;
}

} // namespace

QString breakablePaths(const QString& text)
{
    return eachRun(text, [](const QString& run) { return breakAnywhere(shortened(run)); });
}

QString breakableWhole(const QString& text) { return eachRun(text, breakAnywhere); }

QString withoutBreaks(const QString& shown)
{
    QString plain(shown);
    return plain.remove(kBreak);
}

namespace {

// Keeps a label's paths shortened to its budget of lines as its width changes.
class PathFit : public QObject
{
public:
    PathFit(QLabel& label, int linesPerPath)
        : QObject(&label)
        , m_label(label)
        , m_lines(linesPerPath)
    {
        setObjectName(QLatin1String(kCopyAction));
        label.installEventFilter(this);
        m_copy = new QAction(&label);
        QObject::connect(m_copy, &QAction::triggered, this, [this] { QGuiApplication::clipboard()->setText(m_text); });
        label.addAction(m_copy);
        label.setContextMenuPolicy(Qt::ActionsContextMenu);
    }

    void show(const QString& text)
    {
        m_copy->setText(translate("QT_SYNC_MENU_EDIT_COPY", "Copy"));
        m_text = text;
        m_width = -1;
        apply();
    }
    void setLines(int lines) { m_lines = lines; }
    void refit() { apply(); }
    const QString& text() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_label && event->type() == QEvent::Resize && m_lines > 0)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply()
    {
        const int width = m_label.contentsRect().width() - 2 * m_label.margin();
        if (width == m_width)
            return;
        m_width = width;
        m_label.ensurePolished();
        const QFontMetrics metrics = m_label.fontMetrics();
        // Lines broken anywhere still leave up to a letter unused at their ends.
        const int room = m_lines * (width - metrics.maxWidth());
        const bool budget = m_lines > 0 && room > metrics.horizontalAdvance(QStringLiteral("xx\u2026xx"));
        const QString shown = eachRun(m_text, [&](const QString& run) {
            QString kept = shortened(run);
            if (budget && run.size() > kLongRun && metrics.horizontalAdvance(kept) > room)
                kept = metrics.elidedText(kept, Qt::ElideMiddle, room);
            return breakAnywhere(kept);
        });
        m_label.setText(shown);
        m_label.setToolTip(withoutBreaks(shown) == m_text ? QString() : richToolTip(breakableWhole(m_text)));
    }

    QLabel& m_label;
    QAction* m_copy = nullptr;
    int m_lines;
    int m_width = -1;
    QString m_text;
};

} // namespace

void setPathText(QLabel& label, const QString& text, int linesPerPath)
{
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    auto* fit = label.findChild<PathFit*>(QLatin1String(kCopyAction), Qt::FindDirectChildrenOnly);
    if (!fit)
        fit = new PathFit(label, linesPerPath);
    fit->setLines(linesPerPath);
    fit->show(text);
}

void refitPathText(QLabel& label)
{
    if (auto* fit = label.findChild<PathFit*>(QLatin1String(kCopyAction), Qt::FindDirectChildrenOnly))
        fit->refit();
}

QString wholePathText(const QLabel& label)
{
    const auto* fit = label.findChild<PathFit*>(QLatin1String(kCopyAction), Qt::FindDirectChildrenOnly);
    return fit ? fit->text() : withoutBreaks(label.text());
}

} // namespace vl::view
