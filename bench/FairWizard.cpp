// The fair floor of the start-up benchmark: a plain Qt wizard of our own that
// shows what the setup wizard's first page shows (the product's logo and
// welcome picture, the steps, the language choice, the licence read from the
// engine's catalogue with its addresses as links, its heading, note and
// acceptance box, Next), with Qt's own look and none of the program's start:
// no engine, no splash screen, no style sheet. What the program takes beyond
// it is the program's own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWizard>
#include <QWizardPage>

#include <cstdio>

namespace {

// The text of `key` in the engine's catalogue ("KEY=text" lines), as the
// program reads it there; the key itself when it is missing.
QString catalogueText(const QByteArray& catalogue, const QByteArray& key)
{
    for (const QByteArray& line : catalogue.split('\n')) {
        if (line.startsWith(key + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    }
    return QString::fromLatin1(key);
}

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// The licence as the program shows it: its addresses are links.
QString withLinks(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("https?://[^\\s]+[^\\s.,;)]"));
    QString html;
    qsizetype from = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString link = match.captured().toHtmlEscaped();
        html += text.mid(from, match.capturedStart() - from).toHtmlEscaped() + QStringLiteral("<a href=\"") + link
            + QStringLiteral("\">") + link + QStringLiteral("</a>");
        from = match.capturedEnd();
    }
    return html + text.mid(from).toHtmlEscaped();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    Q_INIT_RESOURCE(backup);
    QFile file(QStringLiteral(VL_ENGINE_CATALOGUE));
    const QByteArray catalogue = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const auto text = [&catalogue](const char* key) { return catalogueText(catalogue, key); };

    QWizard wizard;
    wizard.setWindowTitle(QStringLiteral("Velmora Backup"));
    wizard.setOption(QWizard::NoBackButtonOnStartPage);
    auto* page = new QWizardPage(&wizard);
    auto* layout = new QVBoxLayout(page);

    auto* top = new QHBoxLayout;
    auto* logo = new QLabel(page);
    logo->setPixmap(QPixmap(QStringLiteral(":/res/images/Backup/product-logo.png")));
    top->addWidget(logo);
    top->addStretch();
    for (const char* step :
        { "QT_BACKUP_BCKP_SETUP_WELCOME", "QT_BACKUP_BCKP_SETUP_OPTIONS", "QT_BACKUP_BCKP_SETUP_BACKUP" })
        top->addWidget(new QLabel(text(step), page));
    layout->addLayout(top);
    auto* welcome = new QLabel(page);
    welcome->setPixmap(QPixmap(QStringLiteral(":/res/images/Backup/welcome-top.png")));
    layout->addWidget(welcome);

    auto* language = new QHBoxLayout;
    language->addWidget(new QLabel(text("QT_SYNC_PLEASE_SELECT_LANG"), page));
    auto* languages = new QComboBox(page);
    languages->addItems({ QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Deutsch"),
        QStringLiteral("Español"), QStringLiteral("Italiano"), QStringLiteral("Nederlands"),
        QStringLiteral("Português"), QString::fromUtf8("日本語") });
    language->addWidget(languages);
    language->addStretch();
    layout->addLayout(language);

    layout->addWidget(wrapped(text("QT_SYNC_LICENCE_PLEASE_READ"), page));
    auto* licence = new QScrollArea(page);
    licence->setWidgetResizable(true);
    licence->setMaximumHeight(75);
    QLabel* agreement = wrapped(withLinks(text("QT_SYNC_LICENCE_AGREEMENT_1")), licence);
    agreement->setTextFormat(Qt::RichText);
    licence->setWidget(agreement);
    layout->addWidget(licence);
    layout->addWidget(wrapped(text("QT_BACKUP_BCKP_LH_EULA"), page));
    layout->addWidget(new QCheckBox(text("QT_SYNC_VL_CHECK_EULA"), page));

    wizard.addPage(page);
    wizard.resize(955, 640);
    wizard.show();
    std::fprintf(stderr, "window shown: QWizard\n");
    std::fflush(stderr);
    return application.exec();
}
