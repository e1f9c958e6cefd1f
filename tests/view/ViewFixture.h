#pragma once

#include "EngineFixture.h"
#include "TestBranding.h"

#include <QApplication>
#include <QLabel>
#include <QSharedPointer>
#include <QTextDocument>
#include <QWidget>

void registerViewResources();

namespace vl::test {

// A branding whose window flags and please-wait picture a test chooses.
class ViewBranding : public TestBranding
{
public:
    Qt::WindowFlags windowPolicy = Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint;
    Qt::WindowFlags popupPolicy = Qt::Window | Qt::FramelessWindowHint;
    QString pleaseWait = QStringLiteral(":/res/images/pleasewait_v9.png");

    Qt::WindowFlags getWindowBorderPolicy() const override { return windowPolicy; }
    Qt::WindowFlags getPopupBorderPolicy() const override { return popupPolicy; }
    QString getPleaseWait() const override { return pleaseWait; }
};

// Views on the stand-in engine's English texts, with a branding of the
// test's choice; every window a test leaves behind is closed.
class ViewTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        registerViewResources();
        branding = QSharedPointer<ViewBranding>::create();
        branding->line = vl::branding::IBranding::PRODUCT_LINE_SYNC;
        vl::branding::BrandingSingleton::setBranding(branding);
    }
    void TearDown() override
    {
        vl::branding::BrandingSingleton::setBranding({});
        EngineFixture::TearDown();
    }

    void useBackupLine()
    {
        branding->line = vl::branding::IBranding::PRODUCT_LINE_BACKUP;
        branding->windowPolicy = Qt::Window;
        branding->popupPolicy = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    }

    // What a tool tip shows: rich text when it looks like markup, else as it is.
    static QString shownTip(const QString& tip)
    {
        if (!Qt::mightBeRichText(tip))
            return tip;
        QTextDocument document;
        document.setHtml(tip);
        return document.toPlainText();
    }

    // What a label shows: its text as typed, unless it reads it as markup.
    static bool shownAsTyped(const QLabel& label)
    {
        return label.textFormat() == Qt::PlainText
            || (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
    }

    static void setText(const char* key, const QString& text)
    {
        vlBackupControl_SetTranslation(QString::fromLatin1(key).toStdWString().c_str(), text.toStdWString().c_str());
    }

    // The application-wide widget of a class, such as a parentless overlay.
    template <class Widget> static QList<Widget*> topLevels()
    {
        QList<Widget*> found;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* match = qobject_cast<Widget*>(widget))
                found.append(match);
        return found;
    }

    QSharedPointer<ViewBranding> branding;
};

} // namespace vl::test
