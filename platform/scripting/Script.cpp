/*
 * Records the calls made to a scripted engine and hands back the answers, reactions and events
 * queued for it, with the text helpers this needs. Data enters through the queue methods and
 * leaves in order through the take methods, while record masks, cuts and appends each call to a
 * bounded journal. One mutex guards all of that state; splitting and masking run before it is
 * taken. AnswerSlots has its own lock and owns the texts whose raw pointers callers receive. The
 * free functions convert between UTF-8 and wide text, cut and build event XML, and hide passwords.
 */
#include "Script.h"

#include <algorithm>
#include <functional>

namespace vl::scripting {

namespace {

// The journal keeps the latest calls only, so that a long-running program
// (a benchmark, the demo) does not grow without bound.
constexpr std::size_t kJournalLimit = 100000;

// Counts argument characters only, not the function name. Adding and dropping a call must use this
// same count, or m_journalCharacters drifts away from what the journal holds.
std::size_t charactersOf(const Call& call)
{
    std::size_t characters = 0;
    for (const auto& argument : call.arguments)
        characters += argument.size();
    return characters;
}

// The character after "<event" decides: a blank, '>' or '/' ends the name, while the 's' of
// "<events" does not.
bool isNameEnd(wchar_t c) { return c == L' ' || c == L'>' || c == L'/' || c == L'\t' || c == L'\n' || c == L'\r'; }

// Position of the next "<event" start tag at or after `from` (not "<events").
std::size_t findEventStart(const std::wstring& text, std::size_t from)
{
    static const std::wstring kOpen = L"<event";
    for (std::size_t at = text.find(kOpen, from); at != std::wstring::npos; at = text.find(kOpen, at + 1)) {
        const std::size_t after = at + kOpen.size();
        // A "<event" at the very end of the text has no following character and is not taken as a
        // tag.
        if (after < text.size() && isNameEnd(text[after]))
            return at;
    }
    return std::wstring::npos;
}

// End (one past '>') of the tag that starts at `at`, honouring quoted values.
std::size_t tagEnd(const std::wstring& text, std::size_t at)
{
    // Holds the quote character that opened the current value, or 0 outside one. In <event
    // a="x>y"> the '>' after x is skipped, and only the same quote character closes the value.
    wchar_t quote = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'>') {
            return i + 1;
        }
    }
    return std::wstring::npos;
}

// Declared ahead because record tests its arguments with it; the definition stands with the
// masking helpers below. `length` is written only when a word is found.
std::size_t findSecretWord(const std::wstring& text, std::size_t from, std::size_t& length);

} // namespace

void Script::record(const std::string& function, const std::vector<Argument>& arguments)
{
    record(function, arguments.data(), arguments.size());
}

void Script::record(const std::string& function, std::initializer_list<Argument> arguments)
{
    record(function, arguments.begin(), arguments.size());
}

// Every engine call passes here: an argument is copied once, unless it needs masking or cutting.
void Script::record(const std::string& function, const Argument* first, std::size_t count)
{
    // The entry is built completely before the mutex is taken, so copying and masking large
    // arguments does not hold up other threads.
    Call call { function, {} };
    call.arguments.reserve(count);
    for (const Argument* argument = first; argument != first + count; ++argument) {
        // The text of a secret argument is not even scanned; the journal shows neither its content
        // nor its length.
        if (argument->secret) {
            call.arguments.emplace_back(L"***");
            continue;
        }
        std::size_t length = 0;
        // Masking needs the whole text: cutting first could drop a closing quote or end tag, and
        // the value before it would then not be recognised. Without a secret word only the head is
        // copied.
        const bool mayHoldSecret = findSecretWord(argument->text, 0, length) != std::wstring::npos;
        std::wstring text = mayHoldSecret ? maskPasswords(argument->text)
                                          : argument->text.substr(0, kJournalArgumentLimit);
        // A folder's whole listing can come back as an argument: the journal
        // keeps its head, not tens of megabytes per call.
        const std::size_t size = mayHoldSecret ? text.size() : argument->text.size();
        // The size is that of the masked text where masking ran. An argument of 4,194,404
        // characters without a secret word keeps 4,194,304 and gains "... (100 more characters)";
        // one of exactly the limit stays unmarked.
        if (size > kJournalArgumentLimit) {
            const std::size_t rest = size - kJournalArgumentLimit;
            text.resize(kJournalArgumentLimit);
            text += L"... (" + std::to_wstring(rest) + L" more characters)";
            text.shrink_to_fit();
        }
        call.arguments.push_back(std::move(text));
    }
    const std::size_t characters = charactersOf(call);
    std::lock_guard lock(m_mutex);
    // At 100,000 entries the oldest 10,000 go at once, so trimming by count is not repeated on
    // each following call. Their characters are subtracted before each pop, while the entry can
    // still be measured.
    if (m_journal.size() >= kJournalLimit) {
        for (std::size_t i = 0; i < kJournalLimit / 10; ++i) {
            m_journalCharacters -= charactersOf(m_journal.front());
            m_journal.pop_front();
        }
    }
    // Drops the oldest calls until the new one fits: with 16,777,000 characters kept, a call of
    // 1,000 needs at least 784 freed. A call too large on its own empties the journal and is still
    // stored, which is why the empty test comes first.
    while (!m_journal.empty() && m_journalCharacters + characters > kJournalCharacters) {
        m_journalCharacters -= charactersOf(m_journal.front());
        m_journal.pop_front();
    }
    m_journalCharacters += characters;
    m_journal.push_back(std::move(call));
}

void Script::queueAnswer(const std::string& function, std::wstring answer)
{
    std::lock_guard lock(m_mutex);
    m_answers[function].push_back(std::move(answer));
}

// Empties the function's queue from the front. nullopt means nothing was queued, which differs
// from a queued empty text; the emptied queue stays in the map for later answers.
std::optional<std::wstring> Script::takeAnswer(std::string_view function)
{
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(function);
    if (it == m_answers.end() || it->second.empty())
        return std::nullopt;
    std::wstring answer = std::move(it->second.front());
    it->second.pop_front();
    return answer;
}

// Uses find rather than operator[], so asking about an unknown function adds no entry.
std::size_t Script::pendingAnswers(const std::string& function) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_answers.find(function);
    return it == m_answers.end() ? 0 : it->second.size();
}

void Script::queueReaction(const std::string& function, std::wstring events)
{
    std::lock_guard lock(m_mutex);
    m_reactions[function].push_back(std::move(events));
}

// Works as takeAnswer does, on a separate map: taking a reaction leaves the queued answers of the
// same function untouched.
std::optional<std::wstring> Script::takeReaction(std::string_view function)
{
    std::lock_guard lock(m_mutex);
    auto it = m_reactions.find(function);
    if (it == m_reactions.end() || it->second.empty())
        return std::nullopt;
    std::wstring events = std::move(it->second.front());
    it->second.pop_front();
    return events;
}

// The text is split before the other overload takes the lock. A text without a complete event
// start tag queues nothing.
void Script::queueEvents(const std::wstring& text) { queueEvents(splitEvents(text)); }

void Script::queueEvents(std::vector<std::wstring> events)
{
    std::lock_guard lock(m_mutex);
    for (auto& event : events)
        m_events.push_back(std::move(event));
}

std::vector<std::wstring> Script::takeEvents(int max)
{
    std::lock_guard lock(m_mutex);
    // The sign is tested before max is converted to an unsigned size; with 5 events queued, max 3
    // takes 3, while 0, -1 or 9 takes all 5.
    const std::size_t count = max <= 0 ? m_events.size() : std::min<std::size_t>(m_events.size(), max);
    std::vector<std::wstring> events;
    events.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        events.push_back(std::move(m_events.front()));
        m_events.pop_front();
    }
    return events;
}

std::vector<std::wstring> Script::takeEventsWithin(std::size_t characters)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::wstring> events;
    std::size_t taken = 0;
    // With a limit of 10 and events of 6, 3 and 5 characters, the first two are taken (9) and the
    // third waits, since 14 is too many. An oversized first event still goes out, so repeated
    // calls always make progress and an empty result means an empty queue.
    while (!m_events.empty() && (events.empty() || taken + m_events.front().size() <= characters)) {
        taken += m_events.front().size();
        events.push_back(std::move(m_events.front()));
        m_events.pop_front();
    }
    return events;
}

std::size_t Script::pendingEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

void Script::setLastError(std::wstring text)
{
    std::lock_guard lock(m_mutex);
    m_lastError = std::move(text);
}

// Returns a copy made under the lock, so a later setLastError cannot change what the caller holds.
std::wstring Script::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

// Copies all the entries while holding the lock; the result is a snapshot that later calls and
// trimming do not touch.
std::vector<Call> Script::journal() const
{
    std::lock_guard lock(m_mutex);
    return { m_journal.begin(), m_journal.end() };
}

std::size_t Script::journalSize() const
{
    std::lock_guard lock(m_mutex);
    return m_journal.size();
}

// The index counts from the oldest call still kept, so the same index can name another call once
// the front is trimmed. An index past the end gives nullopt, which covers a journal that shrank
// after journalSize was read.
std::optional<Call> Script::journalEntry(std::size_t index) const
{
    std::lock_guard lock(m_mutex);
    if (index >= m_journal.size())
        return std::nullopt;
    return m_journal[index];
}

// Counts the kept entries only: calls trimmed from the front no longer show, so this is not a
// lifetime total.
std::size_t Script::callCount(const std::string& function) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(
        m_journal.begin(), m_journal.end(), [&](const Call& call) { return call.function == function; }));
}

// Quotes and line ends inside arguments are written as they are, so the text is for reading and
// cannot be parsed back reliably.
std::wstring Script::journalText() const
{
    std::lock_guard lock(m_mutex);
    std::wstring text;
    for (const auto& call : m_journal) {
        text += wideFromUtf8(call.function);
        text += L'(';
        for (std::size_t i = 0; i < call.arguments.size(); ++i) {
            if (i)
                text += L", ";
            text += L'"';
            text += call.arguments[i];
            text += L'"';
        }
        text += L")\n";
    }
    return text;
}

void Script::clearJournal()
{
    std::lock_guard lock(m_mutex);
    m_journal.clear();
    // Must fall to zero together with the entries, or record would later trim against characters
    // that are gone.
    m_journalCharacters = 0;
}

// Clears everything under one lock, so no other thread sees, for example, new answers beside an
// old journal. Texts held by an AnswerSlots are not affected.
void Script::reset()
{
    std::lock_guard lock(m_mutex);
    m_answers.clear();
    m_reactions.clear();
    m_events.clear();
    m_lastError.clear();
    m_journal.clear();
    m_journalCharacters = 0;
}

// The returned pointer belongs to the slot and holds until the next change to the same function's
// slot. Adding other functions does not move it, because map nodes stay where they are.
const wchar_t* AnswerSlots::keep(std::string_view function, std::wstring answer)
{
    std::lock_guard lock(m_mutex);
    auto it = m_wide.find(function);
    // The lookup needs no string; one is made for the key only when the function is seen for the
    // first time.
    if (it == m_wide.end())
        it = m_wide.emplace(std::string(function), std::wstring()).first;
    it->second = std::move(answer);
    return it->second.c_str();
}

// Call it before the new answer is built, so that an old and a new large text need not exist
// together. Texts under 65,536 characters stay until keep replaces them.
void AnswerSlots::releaseBefore(const std::string& function, const std::vector<Argument>& arguments)
{
    constexpr std::size_t kLarge = 65536;
    std::lock_guard lock(m_mutex);
    auto it = m_wide.find(function);
    if (it == m_wide.end() || it->second.size() < kLarge)
        return;
    const wchar_t* begin = it->second.c_str();
    // One past the terminator, so an argument pointing at the final NUL of the old answer counts
    // as part of it too.
    const wchar_t* end = begin + it->second.size() + 1;
    // std::less orders pointers into unrelated buffers, which the built-in < does not guarantee.
    const std::less<const wchar_t*> before;
    for (const Argument& argument : arguments) {
        // An argument may point anywhere inside the old answer, not just at its start; any such
        // pointer keeps the whole text alive.
        if (argument.source && !before(argument.source, begin) && before(argument.source, end))
            return;
    }
    // Swapping with a temporary hands the buffer over to be freed; clear() alone would normally
    // keep the capacity.
    std::wstring().swap(it->second);
}

// Narrow texts have a map of their own, so a slot may share its name with a function in m_wide
// without replacing its answer.
const char* AnswerSlots::keepNarrow(const std::string& slot, std::string text)
{
    std::lock_guard lock(m_mutex);
    auto& kept = m_narrow[slot];
    kept = std::move(text);
    return kept.c_str();
}

void AnswerSlots::clear()
{
    std::lock_guard lock(m_mutex);
    for (auto& [name, text] : m_wide)
        text.clear();
    for (auto& [name, text] : m_narrow)
        text.clear();
}

std::wstring wide(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

namespace {

// Length of the well-formed character at `i` and its value in `code`; 0
// when the bytes there form none. The shortest form only: an overlong one
// could smuggle in "/" or NUL.
std::size_t decodeUtf8(const std::string& text, std::size_t i, char32_t& code)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The leading bits give the length: 110 means 2, 1110 means 3, 11110 means 4. A lone
    // continuation byte (10...) gives 0, and so does a sequence running past the end of the text.
    const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size())
        return 0;
    // Keeps the payload bits of the first byte; each further byte adds six. For C3 A9 the value
    // starts at 3 and becomes (3 << 6) | 0x29, which is U+00E9.
    code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Smallest value that needs each length, indexed by length. C0 AF decodes to 0x2F in two
    // bytes, below 0x80, and is therefore refused.
    constexpr char32_t kLeast[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::wstring wideFromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(text, i, code);
        out += static_cast<wchar_t>(length ? code : 0xFFFD);
        // After a malformed byte only that byte is skipped, so a valid character right behind it
        // is still read. The step is at least 1, which guarantees that the loop ends.
        i += length ? length : 1;
    }
    return out;
}

// Stops at the first malformed byte; the empty text passes.
bool isUtf8(const std::string& text)
{
    char32_t code = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        length = decodeUtf8(text, i, code);
        if (length == 0)
            return false;
    }
    return true;
}

// Stricter than isUtf8: a byte 0x01 is well-formed UTF-8 but fails here, because XML 1.0 cannot
// carry it.
bool isXmlUtf8(const std::string& text)
{
    char32_t code = 0;
    for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
        length = decodeUtf8(text, i, code);
        if (length == 0 || !isXmlChar(code))
            return false;
    }
    return true;
}

std::string utf8FromWide(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // Surrogates and values beyond Unicode have no UTF-8 form; replacing them first keeps the
        // output well formed. A negative wchar_t becomes a large unsigned value here and is caught
        // as well.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::vector<std::wstring> splitEvents(const std::wstring& text)
{
    static const std::wstring kClose = L"</event>";
    std::vector<std::wstring> events;
    std::size_t at = findEventStart(text, 0);
    while (at != std::wstring::npos) {
        const std::size_t startEnd = tagEnd(text, at);
        if (startEnd == std::wstring::npos)
            break; // an unfinished start tag is not an event
        std::size_t end = startEnd;
        // The character before '>' tells a self-closing tag, which is complete by itself. The
        // index is in range because a tag found here is at least "<event>" long.
        if (text[startEnd - 2] != L'/') {
            // Find the matching end tag, counting nested event elements.
            int depth = 1;
            // Walks from tag to tag. In <event><event></event></event> the depth goes 1, 2, 1, 0,
            // and the outer element comes out whole with the inner one in it.
            std::size_t scan = startEnd;
            while (depth > 0) {
                const std::size_t nextOpen = findEventStart(text, scan);
                const std::size_t nextClose = text.find(kClose, scan);
                if (nextClose == std::wstring::npos) {
                    scan = text.size();
                    break;
                }
                if (nextOpen != std::wstring::npos && nextOpen < nextClose) {
                    const std::size_t openEnd = tagEnd(text, nextOpen);
                    if (openEnd == std::wstring::npos)
                        break;
                    // A self-closing nested event has no end tag to wait for, so it leaves the
                    // depth alone.
                    if (text[openEnd - 2] != L'/')
                        ++depth;
                    scan = openEnd;
                } else {
                    --depth;
                    scan = nextClose + kClose.size();
                }
            }
            // Without a matching end tag the rest of the text becomes one last event.
            end = depth == 0 ? scan : text.size();
        }
        events.push_back(text.substr(at, end - at));
        // Continues behind the whole element, so nested events are not returned a second time on
        // their own.
        at = findEventStart(text, end);
    }
    return events;
}

std::wstring eventsDocument(const std::vector<std::wstring>& events)
{
    if (events.empty())
        return L"<events />";
    // The 8 characters of "<events>" and the 9 of "</events>"; with the sum of the events the
    // reservation is exact.
    std::size_t size = 17;
    for (const auto& event : events)
        size += event.size();
    std::wstring document;
    document.reserve(size);
    document += L"<events>";
    for (const auto& event : events)
        document += event;
    document += L"</events>";
    return document;
}

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

bool isXmlText(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return isXmlChar(static_cast<char32_t>(c)); });
}

std::wstring xmlEscape(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
        case L'&': out += L"&amp;"; break;
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'"': out += L"&quot;"; break;
        case L'\'': out += L"&apos;"; break;
        case L'\t': out += L"&#9;"; break;
        case L'\n': out += L"&#10;"; break;
        case L'\r': out += L"&#13;"; break;
        // The replacement is done here rather than refused, so the result can always stand in a
        // document; callers that must keep a name exact check isXmlText first.
        default: out += isXmlChar(static_cast<char32_t>(c)) ? c : wchar_t(0xFFFD); break;
        }
    }
    return out;
}

namespace {

// Changes A to Z only and does not depend on the locale, which is enough for the ASCII words
// searched for.
wchar_t lowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c; }

bool isSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f' || c == L'\v'; }

// Characters of a secret-bearing name; beyond ASCII every character counts,
// so that a name is never cut short and its value left in the clear.
bool isNameChar(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' || c == L'-'
        || c == L'.' || c == L':' || c > 0x7F;
}

// `word` must be lower case, since only the text is lowered. A text that ends within the word does
// not match.
bool matchesAt(const std::wstring& text, std::size_t at, const wchar_t* word)
{
    for (std::size_t i = 0; word[i]; ++i) {
        if (at + i >= text.size() || lowerAscii(text[at + i]) != word[i])
            return false;
    }
    return true;
}

// Position of the next "password" or "pwd", in any letter case, at or after `from`.
std::size_t findSecretWord(const std::wstring& text, std::size_t from, std::size_t& length)
{
    for (std::size_t i = from; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != L'p')
            continue;
        if (matchesAt(text, i, L"password")) {
            length = 8;
            return i;
        }
        if (matchesAt(text, i, L"pwd")) {
            length = 3;
            return i;
        }
    }
    return std::wstring::npos;
}

struct Name {
    std::size_t begin;
    std::size_t end;
};

// Widens the found word to the whole name: in db:oldPassword2 the match covers "Password", and the
// range grows to all 15 characters. `end` is one past the last.
Name nameAround(const std::wstring& text, std::size_t at, std::size_t length)
{
    Name name{ at, at + length };
    while (name.begin > 0 && isNameChar(text[name.begin - 1]))
        --name.begin;
    while (name.end < text.size() && isNameChar(text[name.end]))
        ++name.end;
    return name;
}

std::size_t skipSpaces(const std::wstring& text, std::size_t at)
{
    while (at < text.size() && isSpace(text[at]))
        ++at;
    return at;
}

// Each secret found by `mask` (which appends the text up to it and the
// masked form, and answers where to go on; npos when it is no secret).
template <typename Mask> std::wstring scan(const std::wstring& text, Mask mask)
{
    std::wstring out;
    std::size_t copied = 0;
    std::size_t length = 0;
    // `copied` marks how much of the input is already in `out`. After a refusal the search goes on
    // behind the whole name, so a name holding two secret words is examined once; after a masked
    // value it goes on behind that value.
    for (std::size_t at = findSecretWord(text, 0, length); at != std::wstring::npos;) {
        const Name name = nameAround(text, at, length);
        const std::size_t next = mask(name, copied, out);
        at = findSecretWord(text, next == std::wstring::npos ? name.end : next, length);
    }
    // A successful mask moves `copied` beyond 0, so 0 means nothing was masked and the input is
    // returned unchanged.
    if (copied == 0)
        return text;
    out.append(text, copied, std::wstring::npos);
    return out;
}

// name="value" or name='value' after a blank: the value becomes "***".
std::wstring maskAttributes(const std::wstring& text)
{
    return scan(text, [&text](const Name& name, std::size_t& copied, std::wstring& out) {
        if (name.begin == 0 || name.begin < copied || !isSpace(text[name.begin - 1]))
            return std::wstring::npos;
        std::size_t at = skipSpaces(text, name.end);
        if (at >= text.size() || text[at] != L'=')
            return std::wstring::npos;
        at = skipSpaces(text, at + 1);
        if (at >= text.size() || (text[at] != L'"' && text[at] != L'\''))
            return std::wstring::npos;
        // The value ends at the same quote character that opened it, so "it's" is taken whole. An
        // unclosed value is left as it is.
        const std::size_t close = text.find(text[at], at + 1);
        if (close == std::wstring::npos)
            return std::wstring::npos;
        // Copies up to the opening quote, keeping the name and any blanks around '='. The
        // replacement uses double quotes: <a pwd='x'/> becomes <a pwd="***"/>.
        out.append(text, copied, at - copied);
        out += L"\"***\"";
        copied = close + 1;
        return copied;
    });
}

// <name ...>text</name>: the text becomes ***.
std::wstring maskElements(const std::wstring& text)
{
    return scan(text, [&text](const Name& name, std::size_t& copied, std::wstring& out) {
        // The '<' before the name must still be uncopied, and at least one character must follow
        // the name.
        if (name.begin == 0 || name.begin <= copied || text[name.begin - 1] != L'<' || name.end >= text.size())
            return std::wstring::npos;
        std::size_t open = name.end;
        // After a blank the start tag may hold attributes, so the search moves to its '>'. Without
        // a blank the '>' must follow the name directly.
        if (isSpace(text[open]))
            open = text.find(L'>', open);
        if (open == std::wstring::npos || text[open] != L'>')
            return std::wstring::npos;
        const std::size_t close = text.find(L'<', open + 1);
        const std::size_t nameLength = name.end - name.begin;
        // The length test comes before the name comparison, which reads nameLength characters from
        // close + 2 without checking again.
        if (close == std::wstring::npos || close + 2 + nameLength > text.size() || text[close + 1] != L'/')
            return std::wstring::npos;
        for (std::size_t i = 0; i < nameLength; ++i) {
            // The end tag must carry the same name, ASCII letter case aside, and may have blanks
            // before its '>'.
            if (lowerAscii(text[close + 2 + i]) != lowerAscii(text[name.begin + i]))
                return std::wstring::npos;
        }
        const std::size_t end = skipSpaces(text, close + 2 + nameLength);
        if (end >= text.size() || text[end] != L'>')
            return std::wstring::npos;
        out.append(text, copied, open + 1 - copied);
        out += L"***</";
        // The end tag is rebuilt from the start tag's name: <Pwd>abc</pwd > becomes
        // <Pwd>***</Pwd>.
        out.append(text, name.begin, nameLength);
        out += L'>';
        copied = end + 1;
        return copied;
    });
}

} // namespace

// A plain scan that does work only where a secret-bearing name occurs:
// journaling runs on every call, on arguments of any size.
std::wstring maskPasswords(const std::wstring& text) { return maskElements(maskAttributes(text)); }

} // namespace vl::scripting
