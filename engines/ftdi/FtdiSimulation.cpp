/*
 * Turns a line-based text script into an in-memory FTDI driver whose devices, failures and widget
 * replies follow that script. The loader finds the script through an environment variable, checks
 * who owns the file, splits each line into tokens and fills one script structure, which the driver
 * then copies. Each driver call takes the driver's one mutex, asks the failure rules first, then
 * checks its handle or arguments, acts, and appends a line to the call log. Writing a widget
 * parameter request queues reply bytes on the open handle, and later reads drain them. The
 * formatter writes the same directives that the parser reads, so one process can hand a script to
 * another.
 */
#include "engines/ftdi/FtdiSimulation.h"

#include "engines/ftdi/FtdiCallLog.h"
#include "engines/ftdi/FtdiStreamDecoders.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace ftdi {
namespace {

// Upper limit on the script text, 65536 bytes. A file of exactly that size is still accepted.
constexpr size_t MAX_SCRIPT_BYTES = 64 * 1024;
// Used both to recognise a request in IsParamsRequest() and to label the reply, so the two stay in
// step.
constexpr uint8_t WIDGET_LABEL_GET_PARAMS = 3;

// ---- script parsing ------------------------------------------------------------------------

struct Token {
    // For a bare word such as "present" the word is the key and the value stays empty. The first
    // token of a line is the directive.
    std::string key;
    std::string value;
};

// Splits one line into key or key=value tokens, and leaves the list empty for a blank or comment
// line. Each pass consumes at least one character, even for a lone '=', so the loop ends. On false
// the tokens found so far remain and must not be used.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    tokens.clear();
    size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // A '#' starts a comment only where a token would begin. Inside a token, as in serial=A#1,
        // it is an ordinary character.
        if (pos >= line.size() || line[pos] == '#')
            break;
        Token token;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '=')
            token.key += line[pos++];
        if (pos < line.size() && line[pos] == '=') {
            ++pos;
            if (pos < line.size() && line[pos] == '"') {
                // A quoted value runs to the next quote and may hold spaces, as in
                // description="DMX USB PRO Mk2". There is no escape character, so a value cannot
                // contain a quote itself.
                size_t close = line.find('"', pos + 1);
                if (close == std::string::npos) {
                    error = "unterminated quoted value";
                    return false;
                }
                token.value = line.substr(pos + 1, close - pos - 1);
                pos = close + 1;
            } else {
                while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t')
                    token.value += line[pos++];
            }
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

// Reads a whole string as decimal or 0x hexadecimal with an optional leading minus: "0x11" gives
// 17 and "-1" gives -1. On false, value may already hold a partial result, for example 12 from
// "12ab", so callers have to ignore it.
bool ParseNumber(const std::string& text, int64_t& value)
{
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && digits[0] == '-') {
        negative = true;
        digits.remove_prefix(1);
    }
    // Needs at least one character after the prefix. A bare "0x" stays decimal and is then refused
    // at the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        return false;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // Catches overflow of 64 bits as well as characters left over after the number.
    if (ec != std::errc() || end != digits.data() + digits.size())
        return false;
    if (negative)
        value = -value;
    return true;
}

// Parses into a 64-bit local and range-checks before narrowing, so a refused value leaves the
// default in out. The caller's low and high must fit T, because the cast itself would cut off a
// larger number without an error.
template <class T> bool ParseField(const Token& token, T& out, int64_t low, int64_t high, std::string& error)
{
    int64_t value = 0;
    if (!ParseNumber(token.value, value) || value < low || value > high) {
        error = "bad value for " + token.key + ": \"" + token.value + "\"";
        return false;
    }
    out = static_cast<T>(value);
    return true;
}

// Applies the fields after the directive over the defaults already in device. If a key is
// repeated, the last one wins.
bool ParseDevice(const std::vector<Token>& tokens, SimulatedFtdiDevice& device, std::string& error)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        bool ok = true;
        if (t.key == "type")
            ok = ParseField(t, device.type, 0, UINT32_MAX, error);
        else if (t.key == "description")
            device.description = t.value;
        else if (t.key == "serial")
            device.serialNumber = t.value;
        else if (t.key == "id")
            ok = ParseField(t, device.id, 0, UINT32_MAX, error);
        else if (t.key == "location")
            ok = ParseField(t, device.locationId, 0, UINT32_MAX, error);
        else {
            error = "unknown device field " + t.key;
            return false;
        }
        if (!ok)
            return false;
    }
    // The node fields are fixed character arrays that need room for a terminating zero, so a text
    // as long as the array is already too long.
    if (device.description.size() >= sizeof(FtdiDeviceNode::description) ||
        device.serialNumber.size() >= sizeof(FtdiDeviceNode::serialNumber)) {
        error = "device description or serial number too long";
        return false;
    }
    return true;
}

// Fills one failure rule. The call name is kept as written and later compared exactly with the
// names the driver methods pass to Injected(), so spelling and case matter.
bool ParseFailure(const std::vector<Token>& tokens, SimulatedFailure& failure, std::string& error)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        bool ok = true;
        if (t.key == "call")
            failure.call = t.value;
        else if (t.key == "status")
            ok = ParseField(t, failure.status, 1, INT32_MAX, error);
        else if (t.key == "after")
            ok = ParseField(t, failure.after, 0, INT32_MAX, error);
        else if (t.key == "times")
            ok = ParseField(t, failure.times, -1, INT32_MAX, error);
        else {
            error = "unknown fail field " + t.key;
            return false;
        }
        if (!ok)
            return false;
    }
    if (failure.call.empty()) {
        error = "fail needs call=";
        return false;
    }
    return true;
}

// Changes only the fields that are named, directly in the script's params. A second params line
// therefore adds to the first instead of starting again from the defaults.
bool ParseParams(const std::vector<Token>& tokens, SimulatedWidgetParams& params, std::string& error)
{
    for (size_t i = 1; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        bool ok = true;
        if (t.key == "firmware")
            ok = ParseField(t, params.firmware, 0, 0xFFFF, error);
        else if (t.key == "break")
            ok = ParseField(t, params.breakUnits, 0, 255, error);
        else if (t.key == "mab")
            ok = ParseField(t, params.markAfterBreakUnits, 0, 255, error);
        else if (t.key == "rate")
            ok = ParseField(t, params.rate, 0, 255, error);
        else if (t.key == "end")
            ok = ParseField(t, params.endByte, 0, 255, error);
        else if (t.key == "reply")
            ok = ParseField(t, params.replyBytes, 0, 10, error);
        else if (t.key == "answers")
            ok = ParseField(t, params.answers, -1, INT32_MAX, error);
        else {
            error = "unknown params field " + t.key;
            return false;
        }
        if (!ok)
            return false;
    }
    return true;
}

// "version=major.minor.micro", each part 0 to 255.
bool ParseLibraryVersion(const Token& token, uint32_t& version, std::string& error)
{
    unsigned parts[3] = {0, 0, 0};
    char end = 0;
    // The trailing %c detects extra text: "1.5.0" converts three items and passes, while "1.5.0x"
    // converts four and "1.5" only two, so both are refused.
    if (token.key != "version" ||
        std::sscanf(token.value.c_str(), "%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &end) != 3 || parts[0] > 255 ||
        parts[1] > 255 || parts[2] > 255) {
        error = "library version needs version=major.minor.micro";
        return false;
    }
    // Packs one part per byte, which is why each is limited to 255. "1.5.0" becomes 0x010500.
    version = parts[0] << 16 | parts[1] << 8 | parts[2];
    return true;
}

// ---- ownership checks ----------------------------------------------------------------------

// Opens path without following a symlink and checks that it is a regular file of our own user.
int OpenOwnedFile(const std::string& path, int flags, std::string& reason)
{
    // O_NONBLOCK keeps the open from waiting on something like a FIFO, which the check below then
    // refuses. The mode 0600 matters only when the flags include O_CREAT and the file is new.
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        reason = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // Checks the open descriptor rather than the path, so the answer is about the very file that
    // will be read or written, even if the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        reason = path + ": not a regular file owned by this user";
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor and has to close it.
    return fd;
}

// ---- the simulated driver --------------------------------------------------------------------

struct SimulatedHandle final : FtdiDevice {
    // Position in the script's device list, which is also the number given to Open().
    uint32_t index = 0;
    std::deque<uint8_t> pendingReply;
};

// Driver over a private copy of the script. Public methods lock the mutex once, either themselves
// or through Simple(); the private helpers they use expect it to be held already. As std::mutex is
// not recursive, a method that forwards to Simple() must not lock first.
class SimulatedFtdiDriver final : public FtdiDriver {
public:
    explicit SimulatedFtdiDriver(const FtdiSimulationScript& script) : m_script(script)
    {
        if (!script.logPath.empty()) {
            std::string reason;
            // A log that cannot be opened leaves m_logFd at -1 and the driver works without
            // logging; the reason is dropped here. LoadFtdiSimulationFromEnvironment() tries the
            // same open beforehand so that it can report the problem.
            m_logFd = OpenOwnedFile(script.logPath, O_WRONLY | O_APPEND | O_CREAT, reason);
        }
    }

    ~SimulatedFtdiDriver() override
    {
        // Frees the handles that callers left open. Their pointers are invalid from here on.
        for (SimulatedHandle* handle : m_open)
            delete handle;
        if (m_logFd >= 0)
            ::close(m_logFd);
    }

    FtdiStatus CreateDeviceList(uint32_t& count) override
    {
        std::lock_guard lock(m_mutex);
        FtdiStatus status = Injected("CreateDeviceList");
        count = status == FtdiStatus::Ok ? DeviceCount() : 0;
        Log("CreateDeviceList", status, {count});
        return status;
    }

    // On entry count is the room in nodes, on success the number filled: room for 4 with 2 devices
    // gives 2, room for 1 with 3 devices gives 1. On failure count keeps the caller's value, and
    // that is what gets logged.
    FtdiStatus GetDeviceList(FtdiDeviceNode* nodes, uint32_t& count) override
    {
        std::lock_guard lock(m_mutex);
        FtdiStatus status = Injected("GetDeviceList");
        if (status == FtdiStatus::Ok && nodes == nullptr)
            status = FtdiStatus::InvalidParameter;
        if (status == FtdiStatus::Ok) {
            uint32_t filled = std::min(count, DeviceCount());
            for (uint32_t i = 0; i < filled; ++i)
                FillNode(i, nodes[i]);
            count = filled;
        }
        Log("GetDeviceList", status, {count});
        return status;
    }

    FtdiStatus ListDeviceCount(uint32_t& count) override
    {
        std::lock_guard lock(m_mutex);
        FtdiStatus status = Injected("ListDeviceCount");
        count = status == FtdiStatus::Ok ? DeviceCount() : 0;
        Log("ListDeviceCount", status, {count});
        return status;
    }

    FtdiStatus Open(uint32_t index, FtdiHandle& handle) override
    {
        std::lock_guard lock(m_mutex);
        // Cleared first, so the caller holds a null handle after any failure below.
        handle = nullptr;
        FtdiStatus status = Injected("Open");
        if (status == FtdiStatus::Ok && index >= DeviceCount())
            status = FtdiStatus::DeviceNotFound;
        // A device can be open only once per driver. A second Open() of the same index fails until
        // the first handle is closed.
        if (status == FtdiStatus::Ok && FindByIndex(index) != nullptr)
            status = FtdiStatus::DeviceNotOpened;
        if (status == FtdiStatus::Ok) {
            auto* opened = new SimulatedHandle;
            opened->index = index;
            m_open.insert(opened);
            handle = opened;
        }
        Log("Open", status, {index});
        return status;
    }

    FtdiStatus Close(FtdiHandle handle) override
    {
        std::lock_guard lock(m_mutex);
        SimulatedHandle* device = nullptr;
        FtdiStatus status = Begin("Close", handle, device);
        // Has to be taken before the delete, since the log line needs the index afterwards.
        int64_t index = IndexOf(device);
        if (status == FtdiStatus::Ok) {
            // Reached only with status Ok. An injected Close failure leaves the handle open and
            // usable.
            m_open.erase(device);
            delete device;
        }
        Log("Close", status, {index});
        return status;
    }

    FtdiStatus ResetDevice(FtdiHandle handle) override { return Simple("ResetDevice", handle, {}); }

    FtdiStatus Purge(FtdiHandle handle, uint32_t mask) override
    {
        std::lock_guard lock(m_mutex);
        SimulatedHandle* device = nullptr;
        FtdiStatus status = Begin("Purge", handle, device);
        if (status == FtdiStatus::Ok && (mask & ~(FTDI_PURGE_RX | FTDI_PURGE_TX)) != 0)
            status = FtdiStatus::InvalidParameter;
        // Only the receive side holds anything: Write() takes its bytes at once, so purging the
        // transmit side changes nothing here.
        if (status == FtdiStatus::Ok && (mask & FTDI_PURGE_RX))
            device->pendingReply.clear();
        Log("Purge", status, {IndexOf(device), mask});
        return status;
    }

    FtdiStatus SetTimeouts(FtdiHandle handle, uint32_t readMs, uint32_t writeMs) override
    {
        return Simple("SetTimeouts", handle, {readMs, writeMs});
    }

    // A zero divisor is refused, but Simple() reports an injected failure or an unknown handle
    // ahead of it.
    FtdiStatus SetDivisor(FtdiHandle handle, uint16_t divisor) override
    {
        return Simple("SetDivisor", handle, {divisor}, divisor == 0 ? FtdiStatus::InvalidBaudRate : FtdiStatus::Ok);
    }

    FtdiStatus SetDataCharacteristics(FtdiHandle handle, uint8_t bits, uint8_t stopBits, uint8_t parity) override
    {
        bool valid = (bits == FTDI_BITS_7 || bits == FTDI_BITS_8) &&
                     (stopBits == FTDI_STOP_BITS_1 || stopBits == FTDI_STOP_BITS_2) && parity <= FTDI_PARITY_EVEN;
        return Simple("SetDataCharacteristics", handle, {bits, stopBits, parity},
                      valid ? FtdiStatus::Ok : FtdiStatus::InvalidParameter);
    }

    FtdiStatus SetFlowControl(FtdiHandle handle, uint16_t flow) override
    {
        return Simple("SetFlowControl", handle, {flow});
    }

    FtdiStatus ClearRts(FtdiHandle handle) override { return Simple("ClearRts", handle, {}); }
    FtdiStatus SetBreakOn(FtdiHandle handle) override { return Simple("SetBreakOn", handle, {}); }
    FtdiStatus SetBreakOff(FtdiHandle handle) override { return Simple("SetBreakOff", handle, {}); }

    FtdiStatus Write(FtdiHandle handle, const void* data, uint32_t size, uint32_t& written) override
    {
        std::lock_guard lock(m_mutex);
        // Set before any check, so a failed write reports zero bytes. A successful one reports the
        // full size; partial writes are not simulated.
        written = 0;
        SimulatedHandle* device = nullptr;
        FtdiStatus status = Begin("Write", handle, device);
        if (status == FtdiStatus::Ok && data == nullptr && size > 0)
            status = FtdiStatus::InvalidParameter;
        std::vector<uint8_t> bytes;
        if (status == FtdiStatus::Ok) {
            const auto* begin = static_cast<const uint8_t*>(data);
            bytes.assign(begin, begin + size);
            written = size;
            // The order matters: WidgetAnswers() counts every time it runs, so it must run only
            // for a real parameter request. The request has to arrive complete in one Write(),
            // because nothing is kept between writes.
            if (IsParamsRequest(bytes) && WidgetAnswers()) {
                auto reply = BuildWidgetParamsReply(m_script.params);
                // Cuts the reply from the end: reply=4 queues only the first four bytes, reply=0
                // none.
                reply.resize(std::min<size_t>(reply.size(), m_script.params.replyBytes));
                // Appended, so bytes of an earlier reply that nobody has read come out first.
                device->pendingReply.insert(device->pendingReply.end(), reply.begin(), reply.end());
            }
        }
        Log("Write", status, {IndexOf(device), size, written}, bytes);
        return status;
    }

    FtdiStatus Read(FtdiHandle handle, void* buffer, uint32_t size, uint32_t& read) override
    {
        std::lock_guard lock(m_mutex);
        read = 0;
        SimulatedHandle* device = nullptr;
        FtdiStatus status = Begin("Read", handle, device);
        if (status == FtdiStatus::Ok && buffer == nullptr && size > 0)
            status = FtdiStatus::InvalidParameter;
        std::vector<uint8_t> bytes;
        if (status == FtdiStatus::Ok) {
            // Nothing pending answers at once with fewer bytes, as a read whose timeout ran out.
            while (read < size && !device->pendingReply.empty()) {
                // Bytes leave the queue as they are read. A 10-byte reply read in portions of 4
                // arrives as 4, 4 and 2, and a further read returns Ok with 0 bytes.
                bytes.push_back(device->pendingReply.front());
                device->pendingReply.pop_front();
                ++read;
            }
            std::memcpy(buffer, bytes.data(), bytes.size());
        }
        Log("Read", status, {IndexOf(device), size, read}, bytes);
        return status;
    }

    FtdiStatus CyclePort(FtdiHandle handle) override { return Simple("CyclePort", handle, {}); }

    FtdiStatus LibraryVersion(uint32_t& version) override
    {
        std::lock_guard lock(m_mutex);
        FtdiStatus status = Injected("LibraryVersion");
        version = status == FtdiStatus::Ok ? m_script.libraryVersion : 0;
        Log("LibraryVersion", status, {version});
        return status;
    }

private:
    uint32_t DeviceCount() const { return static_cast<uint32_t>(m_script.devices.size()); }

    SimulatedHandle* FindByIndex(uint32_t index) const
    {
        for (SimulatedHandle* handle : m_open)
            if (handle->index == index)
                return handle;
        return nullptr;
    }

    static int64_t IndexOf(const SimulatedHandle* device) { return device ? device->index : -1; }

    void FillNode(uint32_t index, FtdiDeviceNode& node) const
    {
        const SimulatedFtdiDevice& device = m_script.devices[index];
        // Zeroing the node first supplies the terminating zeros: the strncpy calls below leave the
        // last byte of each array alone. This also covers scripts built in code, which do not pass
        // the length check in ParseDevice().
        std::memset(&node, 0, sizeof node);
        SimulatedHandle* opened = FindByIndex(index);
        // The open flag and the handle reflect this driver's own m_open, so they change with
        // Open() and Close().
        node.flags = opened ? FTDI_NODE_FLAG_OPENED : 0;
        node.type = device.type;
        node.id = device.id;
        node.locationId = device.locationId;
        std::strncpy(node.serialNumber, device.serialNumber.c_str(), sizeof node.serialNumber - 1);
        std::strncpy(node.description, device.description.c_str(), sizeof node.description - 1);
        node.handle = reinterpret_cast<uintptr_t>(opened);
    }

    // A label-3 request: start byte, label 3, then a little-endian length and the end byte.
    static bool IsParamsRequest(const std::vector<uint8_t>& bytes)
    {
        // Five bytes is the shortest request: start, label, two length bytes and the end byte,
        // with no payload. It also makes the indexing below valid.
        if (bytes.size() < 5 || bytes[0] != PRO_MESSAGE_START || bytes[1] != WIDGET_LABEL_GET_PARAMS)
            return false;
        size_t length = bytes[2] | bytes[3] << 8;
        // The end byte sits right after the payload, at index 4 for length 0. Bytes following it
        // are tolerated.
        return 4 + length < bytes.size() && bytes[4 + length] == PRO_MESSAGE_END;
    }

    // Whether the widget still answers parameter requests (see params answers=).
    bool WidgetAnswers()
    {
        const int32_t limit = m_script.params.answers;
        // With answers=2 the counter goes 0, 1, 2, so two requests are answered and the third is
        // not. A negative limit answers every request and leaves the counter alone.
        return limit < 0 || m_paramsAnswered++ < limit;
    }

    // The injected failure for this call, if a rule matches it now.
    FtdiStatus Injected(const std::string& call)
    {
        // Rules are tried in script order and the first that fires decides. Rules behind it do not
        // count that call.
        for (size_t i = 0; i < m_script.failures.size(); ++i) {
            const SimulatedFailure& rule = m_script.failures[i];
            if (rule.call != call)
                continue;
            // Counts the matching calls this rule has seen, starting at 0. With after=1 times=2,
            // call 0 passes, calls 1 and 2 fail, and call 3 passes again because 3 - 1 reaches
            // times.
            int64_t seen = m_ruleSeen[i]++;
            if (seen < rule.after)
                continue;
            // A negative times has no upper end, so the rule keeps firing once after is passed.
            if (rule.times >= 0 && seen - rule.after >= rule.times)
                continue;
            return rule.status;
        }
        return FtdiStatus::Ok;
    }

    // Common start of the calls that take a handle. The device is looked up before the injected
    // status is asked for, so a call that fails by rule can still be logged with its device. Rules
    // also count calls made with an unknown handle, and their status takes precedence over
    // InvalidHandle. On Ok, device is not null.
    FtdiStatus Begin(const std::string& call, FtdiHandle handle, SimulatedHandle*& device)
    {
        // A closed handle is only compared, never followed.
        device = nullptr;
        for (SimulatedHandle* open : m_open)
            if (static_cast<FtdiDevice*>(open) == handle)
                device = open;
        FtdiStatus status = Injected(call);
        if (status == FtdiStatus::Ok && device == nullptr)
            status = FtdiStatus::InvalidHandle;
        return status;
    }

    // Complete body for calls that have no effect beyond status and log line. The argumentCheck is
    // worked out by the caller but applied only if the rule and handle checks passed. The device
    // index is put in front of args, so it is the first logged argument.
    FtdiStatus Simple(const std::string& call, FtdiHandle handle, std::vector<int64_t> args,
                      FtdiStatus argumentCheck = FtdiStatus::Ok)
    {
        std::lock_guard lock(m_mutex);
        SimulatedHandle* device = nullptr;
        FtdiStatus status = Begin(call, handle, device);
        if (status == FtdiStatus::Ok)
            status = argumentCheck;
        args.insert(args.begin(), IndexOf(device));
        Log(call, status, args);
        return status;
    }

    // Runs with the mutex held, so the lines of one driver appear in the order its calls took
    // effect. A failed write is ignored and does not alter the status the caller gets.
    void Log(const std::string& call, FtdiStatus status, std::vector<int64_t> args, std::vector<uint8_t> data = {})
    {
        if (m_logFd < 0)
            return;
        FtdiLoggedCall entry{MonotonicNowNs(), static_cast<int32_t>(getpid()), call, status, std::move(args),
                             std::move(data)};
        std::string line = FormatFtdiLogLine(entry);
        // One write per line: with O_APPEND, lines of several processes never interleave.
        ssize_t ignored = ::write(m_logFd, line.data(), line.size());
        (void)ignored;
    }

    // A copy, so later changes to the caller's script do not reach a running driver.
    FtdiSimulationScript m_script;
    std::mutex m_mutex;
    // Owns the open handles, and is the list against which Begin() compares a caller's handle.
    std::set<SimulatedHandle*> m_open;
    // Calls seen per rule, keyed by the rule's position in m_script.failures. A missing entry
    // starts at 0.
    std::map<size_t, int64_t> m_ruleSeen;
    // Counted for the whole driver, not per handle: closing and reopening a device does not make a
    // silent widget answer again.
    int32_t m_paramsAnswered = 0;
    int m_logFd = -1;
};

// Gives the word that the library directive of the parser accepts for each result. The final
// return serves a value outside the listed ones.
const char* LibraryWord(FtdiLoadResult result)
{
    switch (result) {
    case FtdiLoadResult::Loaded:
        return "present";
    case FtdiLoadResult::Absent:
        return "absent";
    case FtdiLoadResult::Unusable:
        return "unusable";
    }
    return "present";
}

}  // namespace

bool ParseFtdiSimulationScript(const std::string& text, FtdiSimulationScript& script, std::string& error)
{
    // Starts from the defaults, so nothing of the caller's earlier content survives. After a false
    // return the script may hold the lines before the bad one.
    script = FtdiSimulationScript{};
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    std::vector<Token> tokens;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so the number in an error matches the line seen in
        // an editor.
        ++lineNumber;
        std::string problem;
        if (!Tokenize(line, tokens, problem)) {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            return false;
        }
        if (tokens.empty())
            continue;
        const std::string& directive = tokens[0].key;
        bool ok = true;
        if (directive == "library") {
            std::string word = tokens.size() >= 2 && tokens.size() <= 3 ? tokens[1].key : "";
            // A bad version empties the word but keeps its own message, which the next test
            // preserves. Other mistakes get the general message about the three words.
            if (tokens.size() == 3 && !ParseLibraryVersion(tokens[2], script.libraryVersion, problem))
                word = "";
            if (word.empty() && !problem.empty())
                ok = false;
            else if (word == "present")
                script.library = FtdiLoadResult::Loaded;
            else if (word == "absent")
                script.library = FtdiLoadResult::Absent;
            else if (word == "unusable")
                script.library = FtdiLoadResult::Unusable;
            else {
                ok = false;
                problem = "library needs present, absent or unusable";
            }
        } else if (directive == "device") {
            SimulatedFtdiDevice device;
            ok = ParseDevice(tokens, device, problem);
            // Appending in file order gives each device its index: the first device line is index
            // 0.
            if (ok)
                script.devices.push_back(device);
        } else if (directive == "fail") {
            SimulatedFailure failure;
            ok = ParseFailure(tokens, failure, problem);
            if (ok)
                script.failures.push_back(failure);
        } else if (directive == "params") {
            ok = ParseParams(tokens, script.params, problem);
        } else if (directive == "log") {
            // The path is the rest of the line, so it may hold spaces.
            size_t start = line.find("log") + 3;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            script.logPath = line.substr(start);
            // Drops trailing spaces and the carriage return left by a file with CRLF line ends.
            while (!script.logPath.empty() && (script.logPath.back() == ' ' || script.logPath.back() == '\r'))
                script.logPath.pop_back();
            ok = !script.logPath.empty();
            problem = "log needs a path";
        } else {
            ok = false;
            problem = "unknown directive " + directive;
        }
        if (!ok) {
            error = "line " + std::to_string(lineNumber) + ": " + problem;
            return false;
        }
    }
    return true;
}

// Writes every field, defaults included, in the form the parser reads. Descriptions and serial
// numbers are quoted for their spaces and must not contain a quote or a line break, as either
// would end the value early on reading.
std::string FormatFtdiSimulationScript(const FtdiSimulationScript& script)
{
    std::ostringstream out;
    out << "library " << LibraryWord(script.library) << " version=" << (script.libraryVersion >> 16 & 0xFF) << '.'
        << (script.libraryVersion >> 8 & 0xFF) << '.' << (script.libraryVersion & 0xFF) << '\n';
    for (const auto& d : script.devices)
        out << "device type=" << d.type << " description=\"" << d.description << "\" serial=\"" << d.serialNumber
            << "\" id=" << d.id << " location=" << d.locationId << '\n';
    for (const auto& f : script.failures)
        out << "fail call=" << f.call << " status=" << static_cast<int32_t>(f.status) << " after=" << f.after
            << " times=" << f.times << '\n';
    const auto& p = script.params;
    // The int() casts are needed because a stream prints a uint8_t as a character, not as a
    // number.
    out << "params firmware=" << p.firmware << " break=" << int(p.breakUnits) << " mab=" << int(p.markAfterBreakUnits)
        << " rate=" << int(p.rate) << " end=" << int(p.endByte) << " reply=" << int(p.replyBytes)
        << " answers=" << p.answers << '\n';
    // Left out when empty, since the parser refuses a log directive without a path.
    if (!script.logPath.empty())
        out << "log " << script.logPath << '\n';
    return out.str();
}

// An unset and an empty variable both count as no simulation. The reason is filled on success as
// well, where it names the script in use.
bool LoadFtdiSimulationFromEnvironment(FtdiSimulationScript& script, std::string& reason)
{
    const char* path = std::getenv(FTDI_SIMULATION_ENV);
    if (path == nullptr || *path == '\0') {
        reason = "no simulation";
        return false;
    }
    int fd = OpenOwnedFile(path, O_RDONLY, reason);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[4096];
    ssize_t got = 0;
    // A regular file (OpenOwnedFile saw to it) reads short only at its end: a script shorter than a
    // chunk takes one read, not a second one to find the end.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0 && text.size() <= MAX_SCRIPT_BYTES) {
        text.append(chunk, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < sizeof chunk)
            break;
    }
    ::close(fd);
    // A negative got is a read error. A partly read script is refused rather than parsed.
    if (got < 0 || text.size() > MAX_SCRIPT_BYTES) {
        reason = std::string(path) + ": unreadable or larger than " + std::to_string(MAX_SCRIPT_BYTES) + " bytes";
        return false;
    }
    std::string error;
    if (!ParseFtdiSimulationScript(text, script, error)) {
        reason = std::string(path) + ": " + error;
        return false;
    }
    if (!script.logPath.empty()) {
        // Tried here, and created if needed, so that an unusable log refuses the whole script with
        // a reason. The driver opens its own descriptor later, so this one is closed again.
        int logFd = OpenOwnedFile(script.logPath, O_WRONLY | O_APPEND | O_CREAT, reason);
        if (logFd < 0)
            return false;
        ::close(logFd);
    }
    reason = std::string("simulated FTDI devices from ") + path;
    return true;
}

std::vector<uint8_t> BuildWidgetParamsReply(const SimulatedWidgetParams& params)
{
    // The 5 and 0 are the payload length, low byte first: two firmware bytes, break, mark after
    // break and rate. Firmware 0x0144 goes out as 0x44, 0x01. With start, label, length and end
    // byte this makes 10 bytes.
    return {PRO_MESSAGE_START,
            WIDGET_LABEL_GET_PARAMS,
            5,
            0,
            static_cast<uint8_t>(params.firmware & 0xFF),
            static_cast<uint8_t>(params.firmware >> 8),
            params.breakUnits,
            params.markAfterBreakUnits,
            params.rate,
            params.endByte};
}

// The driver does not look at script.library, so a script that says absent still gets a working
// driver here.
std::unique_ptr<FtdiDriver> MakeSimulatedFtdiDriver(const FtdiSimulationScript& script)
{
    return std::make_unique<SimulatedFtdiDriver>(script);
}

}  // namespace ftdi
