/*
 * Walks the accessibility trees of the applications on a bus with blocking D-Bus calls and gathers
 * the names of table cells or push buttons. A reading first runs connect(), which asks the session
 * bus for the accessibility bus's address and opens a second named connection. eachApplication()
 * then picks out the application roots and passes them, with one shared Tree, to a collecting
 * callback. Tree counts its calls, and that count limits the whole reading. A failed call becomes
 * an empty string, an empty list or "not showing", so the reading goes on past it.
 */
#include "ScreenReader.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QPair>

#include <functional>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// The "showing" state: the object and all its ancestors are visible.
constexpr int kShowing = 25;
// A wizard's window holds a few hundred objects; a runaway tree stops here.
constexpr int kMostObjects = 20000;
// The root is depth 0, so objects down to depth 64 are read and those at 65 are not; this also
// ends a tree that loops back on itself.
constexpr int kDeepest = 64;
// In milliseconds, for one call.
constexpr int kCallTimeout = 10000;

using Object = QPair<QString, QString>; // bus name, object path

// Qt keeps connections by name for the whole process, so this number keeps two readers from
// sharing, or closing, each other's connections.
QAtomicInt g_readers;

class Tree
{
public:
    explicit Tree(const QDBusConnection& bus)
        : m_bus(bus)
    { }

    QDBusMessage call(
        const Object& object, const QString& interface, const QString& method, const QVariantList& arguments = {})
    {
        auto message = QDBusMessage::createMethodCall(object.first, object.second, interface, method);
        message.setArguments(arguments);
        // The limit is compared with calls, not objects: a plain container costs two, its role and
        // its children, so about 10,000 of them use it up.
        ++m_calls;
        // Blocks without running the event loop; a timeout comes back as an error message, which
        // the callers tell apart by its type.
        return m_bus.call(message, QDBus::Block, kCallTimeout);
    }

    QString roleName(const Object& object)
    {
        const auto reply = call(object, kAccessible, QStringLiteral("GetRoleName"));
        // An error reply can carry its text as first argument, so without the type check that text
        // would pass for a role.
        return reply.type() == QDBusMessage::ReplyMessage ? reply.arguments().value(0).toString() : QString();
    }

    QString name(const Object& object)
    {
        const auto reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            { kAccessible, QStringLiteral("Name") });
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {};
        // Properties.Get wraps the value in a D-Bus variant, which has to be opened before the
        // string can be read.
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    bool showing(const Object& object)
    {
        const auto reply = call(object, kAccessible, QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        QList<uint> words;
        const auto argument = reply.arguments().value(0).value<QDBusArgument>();
        argument >> words;
        // The states are a bit set in 32-bit words: 25 / 32 picks word 0 and 25 % 32 bit 25. The
        // size test comes first, so an empty reply gives false.
        return words.size() > kShowing / 32 && (words.at(kShowing / 32) >> (kShowing % 32)) & 1U;
    }

    QList<Object> children(const Object& object)
    {
        QList<Object> found;
        const auto reply = call(object, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return found;
        // Must be const: QDBusArgument's non-const beginStructure() and endStructure() are the
        // overloads for writing.
        const auto argument = reply.arguments().value(0).value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            found.append({ service, path.path() });
        }
        argument.endArray();
        return found;
    }

    // Depth first, so that the cells come in the table's order.
    void collectCells(const Object& object, int depth, QStringList& cells)
    {
        if (depth > kDeepest || m_calls > kMostObjects)
            return;
        const QString role = roleName(object);
        // A table ends the descent: a hidden one is skipped whole, and in a showing one the direct
        // children alone are looked at, so tables nested in cells are not searched.
        if (role == QLatin1String("table")) {
            if (!showing(object))
                return;
            // Headers are children too; Qt names its cells' role "cell".
            for (const Object& child : children(object)) {
                const QString childRole = roleName(child);
                if (childRole == QLatin1String("cell") || childRole == QLatin1String("table cell"))
                    cells.append(name(child));
            }
            return;
        }
        for (const Object& child : children(object))
            collectCells(child, depth + 1, cells);
    }

    // Depth first: the names of the objects of that role showing now.
    void collectShown(const Object& object, const QString& wanted, int depth, QStringList& names)
    {
        if (depth > kDeepest || m_calls > kMostObjects)
            return;
        // A match ends the descent whether it is showing or not; objects of the wanted role inside
        // it are not looked for.
        if (roleName(object) == wanted) {
            if (showing(object))
                names.append(name(object));
            return;
        }
        for (const Object& child : children(object))
            collectShown(child, wanted, depth + 1, names);
    }

private:
    QDBusConnection m_bus;
    int m_calls = 0;
};

// Reads the tree of every application on the bus.
void eachApplication(const QDBusConnection& bus, const std::function<void(Tree&, const Object&)>& read)
{
    // One Tree for all applications, so they share the call limit; once it is passed, later
    // applications add nothing.
    Tree tree(bus);
    // Every application on the bus serves its tree at the same root.
    const QStringList names = bus.interface()->registeredServiceNames().value();
    for (const QString& name : names) {
        // Unique names start with a colon. Skipping the well-known ones keeps an application that
        // owns both from being read twice; the reader's own connection is left out too.
        if (!name.startsWith(QLatin1Char(':')) || name == bus.baseService())
            continue;
        const Object root{ name, kRoot };
        if (tree.roleName(root) == QLatin1String("application"))
            read(tree, root);
    }
}

} // namespace

ScreenReader::ScreenReader(QString sessionBus)
    : m_sessionBus(std::move(sessionBus))
{
    const int number = g_readers.fetchAndAddOrdered(1);
    m_sessionName = QStringLiteral("screen-reader-session-%1").arg(number);
    m_accessibilityName = QStringLiteral("screen-reader-accessibility-%1").arg(number);
}

ScreenReader::~ScreenReader()
{
    // Qt's registry holds the named connections, so they would outlive the reader without this.
    QDBusConnection::disconnectFromBus(m_accessibilityName);
    QDBusConnection::disconnectFromBus(m_sessionName);
}

bool ScreenReader::connect()
{
    if (m_connected)
        return true;
    // If the address cannot be had below, this connection stays open under its name and the next
    // attempt gets it back.
    const auto session = QDBusConnection::connectToBus(m_sessionBus, m_sessionName);
    if (!session.isConnected())
        return false;
    const auto reply
        = session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, kCallTimeout);
    const QString address = reply.arguments().value(0).toString();
    // The type is tested as well as the text, since an error message would otherwise be taken for
    // an address.
    if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty())
        return false;
    m_connected = QDBusConnection::connectToBus(address, m_accessibilityName).isConnected();
    // Frees the name: connectToBus() returns whatever a name already holds, so a later attempt
    // would get the failed connection again.
    if (!m_connected)
        QDBusConnection::disconnectFromBus(m_accessibilityName);
    return m_connected;
}

QStringList ScreenReader::shownTableCells()
{
    QStringList cells;
    // Looks up by name the connection that connect() opened, so connect() has to succeed first.
    if (connect())
        eachApplication(QDBusConnection(m_accessibilityName),
            [&cells](Tree& tree, const Object& root) { tree.collectCells(root, 0, cells); });
    return cells;
}

QStringList ScreenReader::shownButtons()
{
    QStringList buttons;
    if (connect())
        eachApplication(QDBusConnection(m_accessibilityName), [&buttons](Tree& tree, const Object& root) {
            tree.collectShown(root, QStringLiteral("push button"), 0, buttons);
        });
    return buttons;
}
