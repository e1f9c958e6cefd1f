#pragma once

// The scripting core shared by the stand-in engines (libvlBackup's stand-in
// and vlSync_scripted): answers queued per function name, events queued in
// order, a last error and the journal of calls. Thread-safe; one instance per
// engine.

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::scripting {

// One argument of a journaled call; a secret is journaled as "***". `source`
// is the caller's own text, if any (see AnswerSlots::releaseBefore).
struct Argument {
    std::wstring text;
    bool secret = false;
    const wchar_t* source = nullptr;
};

// One recorded call.
struct Call {
    std::string function;
    std::vector<std::wstring> arguments;
};

class Script
{
public:
    // Journal entry for `function`; secrets masked, passwords inside XML arguments as well.
    // Arguments longer than kJournalArgumentLimit characters are kept as their head and a note of the rest.
    // The journal keeps the latest calls, within kJournalCharacters characters of arguments.
    void record(const std::string& function, const std::vector<Argument>& arguments);
    void record(const std::string& function, std::initializer_list<Argument> arguments);
    // Room for a request naming a thousand entries by paths of up to 4,096 bytes: a test reads it back whole.
    static constexpr std::size_t kJournalArgumentLimit = std::size_t(1) << 22;
    static constexpr std::size_t kJournalCharacters = std::size_t(1) << 24;

    // Answers consumed in queue order per function name.
    void queueAnswer(const std::string& function, std::wstring answer);
    [[nodiscard]] std::optional<std::wstring> takeAnswer(std::string_view function);
    [[nodiscard]] std::size_t pendingAnswers(const std::string& function) const;

    // Reactions: events that replace a function's default events, once each.
    void queueReaction(const std::string& function, std::wstring events);
    [[nodiscard]] std::optional<std::wstring> takeReaction(std::string_view function);

    // Events in queue order; `text` may hold several "event" elements.
    void queueEvents(const std::wstring& text);
    void queueEvents(std::vector<std::wstring> events);
    // Removes and returns up to `max` events (all of them when max <= 0).
    [[nodiscard]] std::vector<std::wstring> takeEvents(int max);
    // Removes and returns the events in queue order that fit in `characters`
    // together, and always the first one: an answer bounded in size, however
    // many events that is.
    [[nodiscard]] std::vector<std::wstring> takeEventsWithin(std::size_t characters);
    [[nodiscard]] std::size_t pendingEvents() const;

    void setLastError(std::wstring text);
    [[nodiscard]] std::wstring lastError() const;

    [[nodiscard]] std::vector<Call> journal() const;
    [[nodiscard]] std::size_t journalSize() const;
    [[nodiscard]] std::optional<Call> journalEntry(std::size_t index) const;
    [[nodiscard]] std::size_t callCount(const std::string& function) const;
    // One call a line: name("first", "second").
    [[nodiscard]] std::wstring journalText() const;
    void clearJournal();

    // Forgets answers, reactions, events, the last error and the journal.
    void reset();

private:
    void record(const std::string& function, const Argument* first, std::size_t count);

    mutable std::mutex m_mutex;
    // Looked up by the caller's own name, without making a string per call.
    std::map<std::string, std::deque<std::wstring>, std::less<>> m_answers;
    std::map<std::string, std::deque<std::wstring>, std::less<>> m_reactions;
    std::deque<std::wstring> m_events;
    std::wstring m_lastError;
    std::deque<Call> m_journal; // trimmed at its front
    std::size_t m_journalCharacters = 0; // of the arguments in m_journal
};

// Keeps one answer per function name alive until the next answer of the same
// function: the engines' rule for the texts they hand out.
class AnswerSlots
{
public:
    const wchar_t* keep(std::string_view function, std::wstring answer);
    // A new call of `function` ends the life of its last answer: a large one
    // is freed before the new answer is made, unless an argument of this
    // call is that very text.
    void releaseBefore(const std::string& function, const std::vector<Argument>& arguments);
    const char* keepNarrow(const std::string& slot, std::string text);
    void clear();

private:
    std::mutex m_mutex;
    std::map<std::string, std::wstring, std::less<>> m_wide;
    std::map<std::string, std::string> m_narrow;
};

// A null pointer reads as the empty text.
std::wstring wide(const wchar_t* text);
// Each byte that is not part of a well-formed character (overlong forms,
// surrogates and values past U+10FFFF included) reads as U+FFFD.
std::wstring wideFromUtf8(const std::string& text);
// Well-formed UTF-8 throughout: the text names the same bytes once decoded.
bool isUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// Cuts a text into its "event" elements, in order (text outside them is dropped).
std::vector<std::wstring> splitEvents(const std::wstring& text);
// "<events>...</events>", or "<events />" when there is none.
std::wstring eventsDocument(const std::vector<std::wstring>& events);

// Whether XML 1.0 can carry the character at all, escaped or not.
bool isXmlChar(char32_t c);
// Whether every character of the text is one XML 1.0 can carry: a name
// that is not cannot be handed out and still reach its file.
bool isXmlText(const std::wstring& text);
// Well-formed UTF-8 of characters XML 1.0 can carry (a file name on disk).
bool isXmlUtf8(const std::string& text);
// Escapes text for an XML attribute value or element text. Tabs and line
// ends become character references (an attribute keeps them); a character
// XML cannot carry becomes U+FFFD.
std::wstring xmlEscape(const std::wstring& text);
// Replaces the values of password attributes ("password", "pwd", any letter
// case, also as part of the name) and of password elements with "***".
std::wstring maskPasswords(const std::wstring& text);

} // namespace vl::scripting
