#include "BackupRun.h"

#include "DriveCopy.h"
#include "Script.h"
#include "Worker.h"

#include <QDomDocument>
#include <QScopeGuard>
#include <QTextStream>

#include <algorithm>

namespace vl::engine::run {

namespace {

struct Pending {
    QString path;
    qint64 size = 0;
    bool update = false;
};

std::wstring xmlText(const QString& text) { return scripting::xmlEscape(text.toStdWString()); }

struct Selected {
    qint64 files = 0;
    qint64 bytes = 0;
};

std::vector<Pending> changedFiles(const Plan& plan, const drive::DriveCopy& copies, const std::atomic_bool& stop,
    Selected* selected = nullptr, QStringList* unreadable = nullptr)
{
    std::vector<Pending> pending;
    const auto cannotRead = [unreadable](const QString& path) {
        if (unreadable)
            *unreadable << path;
    };
    selection::walk(
        plan.walk, plan.rules, stop,
        [&](const selection::File& file) {
            if (selected) {
                ++selected->files;
                selected->bytes += file.size;
            }
            const drive::State state = copies.stateOf(file.path, file.size, file.modifiedMs);
            if (state != drive::State::Unchanged)
                pending.push_back({ file.path, file.size, state == drive::State::Changed });
            return true;
        },
        cannotRead);
    return pending;
}

class Copier
{
public:
    Copier(const Plan& plan, Worker& worker, const Post& post)
        : m_plan(plan)
        , m_worker(worker)
        , m_post(post)
        , m_copies(plan.driveFolder, plan.key, plan.plainCopies)
    {
        m_budget = drive::availableBytes(plan.driveFolder);
        if (plan.freeSpaceLimit >= 0)
            m_budget = std::min(m_budget, plan.freeSpaceLimit);
    }

    // False when stopped.
    bool copyAll(const std::vector<Pending>& pending)
    {
        for (const Pending& file : pending) {
            if (m_plan.itemDelayMs > 0 && !m_worker.pause(m_plan.itemDelayMs))
                return false;
            if (m_worker.stopFlag().load())
                return false;
            if (file.size > m_budget) {
                m_post({ itemEvent(file.path, L"ERROR_DISK_FULL") });
                missed(file);
                continue;
            }
            switch (m_copies.copy(file.path, m_plan.revisions, m_worker.stopFlag())) {
            case drive::CopyResult::Copied:
                m_budget -= file.size;
                m_post({ itemEvent(file.path, file.update ? L"UPDATED" : L"BACKEDUP") });
                break;
            case drive::CopyResult::DiskFull:
                m_post({ itemEvent(file.path, L"ERROR_DISK_FULL") });
                missed(file);
                break;
            case drive::CopyResult::Failed:
                m_post({ itemEvent(file.path, L"ERROR") });
                missed(file);
                break;
            case drive::CopyResult::Stopped: return false;
            }
        }
        return true;
    }

    [[nodiscard]] const drive::DriveCopy& copies() const { return m_copies; }
    // What failed to reach the drive.
    [[nodiscard]] const Selected& failed() const { return m_failed; }

private:
    void missed(const Pending& file)
    {
        // A file that had a copy before keeps it.
        if (!file.update) {
            ++m_failed.files;
            m_failed.bytes += file.size;
        }
    }

    Selected m_failed;
    const Plan& m_plan;
    Worker& m_worker;
    const Post& m_post;
    drive::DriveCopy m_copies;
    qint64 m_budget = 0;
};

std::wstring endEvent(bool complete)
{
    return std::wstring(L"<event type=\"sync_end\"><status>") + (complete ? L"COMPLETE" : L"INTERRUPTED")
        + L"</status></event>";
}

} // namespace

std::wstring itemEvent(const QString& original, const wchar_t* status)
{
    // The id reaches the copy whatever the name holds; the uri is what the
    // log shows, U+FFFD for what cannot be shown.
    return L"<event type=\"sync_item\"><id>device:" + xmlText(selection::pathText(original)) + L"</id><uri>"
        + xmlText(original) + L"</uri><status>" + status + L"</status></event>";
}

void backup(const Plan& plan, Worker& worker, const Post& post)
{
    const std::wstring kind = plan.live ? L"live" : L"sync";
    Copier copier(plan, worker, post);
    Selected selected;
    QStringList unreadable;
    const std::vector<Pending> pending
        = changedFiles(plan, copier.copies(), worker.stopFlag(), &selected, &unreadable);
    unreadable.removeDuplicates(); // a folder two rules cover
    qint64 bytes = 0;
    for (const Pending& file : pending)
        bytes += file.size;
    std::vector<std::wstring> begin{ L"<event type=\"presync_info\"><count>"
            + std::to_wstring(pending.size() + size_t(unreadable.size())) + L"</count><size>" + std::to_wstring(bytes)
            + L"</size></event>",
        L"<event type=\"presync_end\" kind=\"" + kind + L"\"/>",
        L"<event type=\"sync_begin\" kind=\"" + kind + L"\"/>" };
    // What the walk could not read is named as failed, not passed over.
    for (const QString& path : std::as_const(unreadable))
        begin.push_back(itemEvent(path, L"ERROR"));
    post(std::move(begin));
    const bool complete = !worker.stopFlag().load() && copier.copyAll(pending);
    std::vector<std::wstring> last{ endEvent(complete) };
    if (complete && plan.completed) {
        std::wstring summary
            = plan.completed(worker, selected.files - copier.failed().files, selected.bytes - copier.failed().bytes);
        if (!summary.empty())
            last.push_back(std::move(summary));
    }
    const bool over = !plan.live || !complete;
    if (over)
        worker.ending(); // a new run may start once these events are out
    post(std::move(last));
    if (over)
        return;
    if (plan.watching)
        *plan.watching = true;
    const auto watched = qScopeGuard([&plan] {
        if (plan.watching)
            *plan.watching = false;
    });
    while (worker.pause(plan.liveIntervalMs)) {
        Copier live(plan, worker, post);
        if (!live.copyAll(changedFiles(plan, live.copies(), worker.stopFlag())))
            return;
    }
}

unsigned revisionsOf(const QString& profileXml)
{
    QDomDocument document;
    document.setContent(profileXml);
    const QDomNodeList engines = document.elementsByTagName(QStringLiteral("engine"));
    return engines.isEmpty() ? 0 : engines.at(0).toElement().attribute(QStringLiteral("nbRevisionToKeep")).toUInt();
}

QString rulesOf(const QString& profileXml)
{
    QDomDocument document;
    document.setContent(profileXml);
    const QDomNodeList rules = document.elementsByTagName(QStringLiteral("syncRules"));
    if (rules.isEmpty())
        return {};
    QString text;
    QTextStream stream(&text);
    rules.at(0).save(stream, 0);
    return text;
}

} // namespace vl::engine::run
