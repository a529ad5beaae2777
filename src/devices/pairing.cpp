/*
 * Gets a phone onto this computer's adb server without a cable, in one of three ways that
 * joinPhone picks: adb connect to a given address, pairing through a QR code that holds a random
 * name and password, or pairing with a six-digit code. Both pairing ways end in connectPaired,
 * which needs the guid that adb pair reports and working mDNS discovery. Every way ends in
 * awaitPhone, which polls the device list once a second for two minutes until the phone is ready.
 * Failures come back as one sentence telling the person what to do next.
 */
#include "pairing.h"

#include <functional>

#include "device_list.h"
#include "discovery.h"
#include "platform/platform.h"
#include "qr_code.h"
#include "server_list.h"
#include "tools/adb.h"
#include "util/text.h"

namespace {

// Two minutes, the bound that every waiting message names as "2 minutes".
constexpr int64_t kWaitMilliseconds = 2 * 60 * 1000;
const std::string kQrScreen = "Settings > Developer options > Wireless debugging > Pair device with QR code";
const std::string kCodeScreen = "Settings > Developer options > Wireless debugging > Pair device with pairing code";
const std::string kInstead =
    "pair with the code instead, --pair HOST:PORT --code CODE (on the phone: " + kCodeScreen + ")";

// The name is what the phone announces as its pairing service instance after scanning; the
// password is what adb pair is given.
struct Invitation {
    std::string name;
    std::string password;
};

// Letters and digits, each as likely as any other: a byte that would
// favour some is drawn again.
Result<std::string> randomWord(size_t length) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // With 62 letters, 256 % 62 = 8, so fairBelow is 248: bytes 248 to 255 are dropped, and each
    // letter is then drawn by exactly four byte values (4 × 62 = 248).
    const unsigned fairBelow = 256 - 256 % alphabet.size();
    std::string word;
    while (word.size() < length) {
        // Each round asks for the full length again, since rejected bytes leave the word short;
        // bytes beyond the length are ignored.
        Result<std::string> bytes = platform::secureRandomBytes(length);
        if (bytes.failure) return {{}, bytes.failure};
        for (unsigned char byte : bytes.value) {
            if (byte < fairBelow && word.size() < length) word += alphabet[byte % alphabet.size()];
        }
    }
    return {word};
}

// Neither holds ';' or ':', on which the QR code's text and adb's pairing
// request are split.
Result<Invitation> makeInvitation() {
    Result<std::string> name = randomWord(10), password = randomWord(12);
    // When both fail, the name's failure is the one returned.
    if (name.failure || password.failure) return {{}, name.failure ? name.failure : password.failure};
    return {{"vantrel-" + name.value, password.value}};
}

// Each second, two minutes at most, until found() says so.
bool waitFor(platform::Clock& clock, const std::function<bool()>& found) {
    // found() is checked before the deadline, so a phone that shows on the last check still
    // counts; the deadline is tested only after a failed check.
    const int64_t end = clock.milliseconds() + kWaitMilliseconds;
    while (!found()) {
        if (clock.milliseconds() >= end) return false;
        clock.sleep(1000);
    }
    return true;
}

Failure cannotPair(const std::vector<std::string>& version) {
    std::string release = adbRelease(version);
    // An unreadable version gives no failure: only a release whose major number is below 30 blocks
    // pairing, so "29.0.6" fails and "34.0.5-debian" passes.
    if (release.empty() || releaseCanPair(release)) return {};
    return "This computer's adb is version " + printable(release) +
           ", which cannot pair phones: pairing needs adb 30.0.0 or later in the tools folder.";
}

// The address of the service of that type whose instance name is the
// guid (for a connect service: or names it, see namesGuid).
std::optional<std::string> serviceAddress(Runner& tools, const char* type, const std::string& guid) {
    for (const Service& service : discoveredServices(tools)) {
        // A connect service may carry mDNS's " (2)" suffix, so namesGuid is used; a pairing
        // service must match the invented name exactly. Services without an IPv4 address are
        // skipped.
        bool named = type == std::string(kConnectService) ? namesGuid(service.instance, guid) : service.instance == guid;
        if (service.type == type && named && !service.address.empty()) return service.address;
    }
    return std::nullopt;
}

// adb's own connection to the phone of that guid: "INSTANCE._adb-tls-connect._tcp".
bool connectedByAdb(const std::string& serial, const std::string& guid) {
    // For example, the serial "adb-R58M-x1Yz._adb-tls-connect._tcp" matches the guid
    // "adb-R58M-x1Yz"; the size check demands at least one character before the suffix.
    const std::string end = std::string(".") + kConnectService;
    return serial.size() > end.size() && serial.compare(serial.size() - end.size(), end.size(), end) == 0 &&
           namesGuid(serial.substr(0, serial.size() - end.size()), guid);
}

// connectPaired refuses a guid that is empty or holds anything outside letters, digits, '.', '_'
// and '-'.
bool isGuid(const std::string& text) {
    const char* allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-";
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

// Until the phone is a ready device: the one adb connected by itself under
// its whole guid, or the one connected at its address. Without a
// connection yet, the phone's connect service, named by its guid, is
// connected once it shows.
Result<std::string> awaitPhone(Runner& tools, DeviceConsole& console, platform::Clock& clock,
                               const std::string& guid, std::string connected) {
    Failure failure;
    std::string serial;
    // Each poll lists the devices; when ours is neither listed nor connected, it looks up the
    // connect service and connects to it, then lists again at once instead of waiting a second.
    bool found = waitFor(clock, [&] {
        while (true) {
            bool listed = false;
            for (const Device& device : listDevices(tools).value) {
                bool ours = device.serial == connected || connectedByAdb(device.serial, guid);
                listed = listed || ours;
                // A device that is ours but not ready keeps the wait going without a new connect.
                if (!ours || !isReady(device)) continue;
                serial = device.serial;
                console.say("Connected: " + printable(describe(device)) + ".\n");
                return true;
            }
            // Once ours is listed or a connection exists, only waiting remains, so discovery and
            // connect run only until one connect succeeds.
            if (listed || !connected.empty()) return false;
            std::optional<std::string> address = serviceAddress(tools, kConnectService, guid);
            if (!address) return false;
            ConnectAnswer answer = connectTo(tools, *address);
            // A failed connect ends the wait at once: returning true stops waitFor, and the
            // failure set here is checked before found.
            if (answer.connection != Connection::Connected) {
                failure = explainConnect(answer, *address);
                return true;
            }
            connected = answer.serial;  // and looked for at once
        }
    });
    if (failure) return {{}, failure};
    if (found) return {serial};
    // connected is set either by the caller (the Connect way) or by a connect made during the
    // poll, so this message fits both.
    if (!connected.empty())
        return {{}, "adb connected to " + printable(connected) + ", but the phone was not ready within 2 minutes: "
                                                                  "unlock it and check its Wireless debugging screen."};
    return {{}, "The phone paired, but it did not show on the network within 2 minutes: check that its Wireless "
                "debugging is on, then run the program with --connect IP:PORT, the IP address & Port that screen "
                "shows."};
}

// Paired: the phone joins by its guid, which only the network tells.
Result<std::string> connectPaired(Runner& tools, DeviceConsole& console, platform::Clock& clock,
                                  const PairAnswer& answer, bool discovers) {
    if (!isGuid(answer.guid))
        return {{}, "adb paired with the phone but did not say which phone it is: run the program with --connect "
                    "IP:PORT, the IP address & Port on its Wireless debugging screen."};
    if (!discovers)
        return {{}, "The phone is paired, but this computer's adb cannot discover it on the network: run the program "
                    "with --connect IP:PORT, the IP address & Port on its Wireless debugging screen."};
    console.say("Paired. Connecting to the phone (2 minutes at most, Ctrl-C to stop)...\n");
    return awaitPhone(tools, console, clock, answer.guid, "");
}

Result<std::string> pairByQrCode(Runner& tools, DeviceConsole& console, platform::Clock& clock) {
    if (!platform::outputIsConsole() && !platform::redirectedOutputHoldsBlocks())
        return {{}, "The QR code is drawn only in a console window, and this output is redirected: " + kInstead + "."};
    // The QR way needs discovery twice, to find the pairing service that the phone announces after
    // scanning and later its connect service, so an adb without mDNS is refused before any code is
    // drawn.
    if (Failure off = mdnsUnavailable(tools))
        return {{}, "This computer's adb cannot discover phones on the network (it says \"" + *off +
                        "\"), so it would not find the phone that scans the QR code: " + kInstead + "."};
    Result<Invitation> invitation = makeInvitation();
    if (invitation.failure) return {{}, "No QR code could be made: " + *invitation.failure + "."};
    const Invitation& our = invitation.value;
    console.say("On the phone, open " + kQrScreen + ", and scan this QR code:\n");
    // Ink::Dark only when the output is a console; redirected output draws the light modules
    // instead (see Ink).
    Ink ink = platform::outputIsConsole() ? Ink::Dark : Ink::Light;
    // The Wi-Fi QR text carries T:ADB, the name as S and the password as P; ';' ends each field,
    // which is why makeInvitation keeps both words free of it.
    console.sayBlackOnWhite(qrCodeRows("WIFI:T:ADB;S:" + our.name + ";P:" + our.password + ";;", ink));
    console.say("Waiting for the phone to scan it (2 minutes at most, Ctrl-C to stop)...\n");
    std::optional<std::string> address;
    if (!waitFor(clock, [&] { return (address = serviceAddress(tools, kPairingService, our.name)).has_value(); }))
        return {{}, "No phone scanned the QR code within 2 minutes: open " + kQrScreen +
                        " on the phone, and run the program again."};
    console.say("The phone scanned the code. Pairing with it at " + *address + "...\n");
    // The status goes to parsePairAnswer, which takes a success line only with status 0.
    int status = 0;
    std::vector<std::string> said = outputLines(tools, pairCommand(*address, our.password), &status);
    PairAnswer answer = parsePairAnswer(said, status);
    if (!answer.paired) {
        // adb's words never show the password.
        std::string said = answer.said.find(our.password) == std::string::npos ? printable(answer.said) : "";
        return {{}, "The phone at " + *address + " scanned the QR code, but pairing failed" +
                        (said.empty() ? "" : " (" + said + ")") + ": keep its screen open and run the program again."};
    }
    // true: discovery was checked before the code was drawn.
    return connectPaired(tools, console, clock, answer, true);
}

Result<std::string> askCode(DeviceConsole& console) {
    std::optional<std::string> typed =
        console.ask({"Type the six-digit Wi-Fi pairing code that the phone shows: ",
                     [](const std::string& line) { return isPairingCode(trimmed(line)); },
                     "The code is six digits, such as 123456.\n"});
    // No line typed ends pairing with this failure.
    if (!typed) return {{}, "No pairing code was typed, so the phone was not paired."};
    return {trimmed(*typed)};
}

// Whether a phone still offers pairing at the address, when adb can tell:
// adb says the same for a wrong code and for a pairing screen that is gone.
std::optional<bool> pairingOffered(Runner& tools, const std::string& address, bool discovers) {
    // Without discovery, or for a host name, services cannot be matched, since their addresses are
    // only IPv4:PORT, so the answer is unknown.
    if (!discovers || !isIpv4WithPort(address)) return std::nullopt;
    for (const Service& service : discoveredServices(tools)) {
        if (service.type == kPairingService && service.address == address) return true;
    }
    return false;
}

Result<std::string> pairByCode(Runner& tools, DeviceConsole& console, platform::Clock& clock, const Joining& joining) {
    // Discovery is checked but does not stop pairing by code: connectPaired and pairingOffered
    // each act on the result.
    bool discovers = !mdnsUnavailable(tools);
    Result<std::string> code = joining.code.empty() ? askCode(console) : Result<std::string>{joining.code};
    if (code.failure) return code;
    console.say("Pairing with the phone at " + joining.address + "...\n");
    int status = 0;
    std::vector<std::string> said = outputLines(tools, pairCommand(joining.address, code.value), &status);
    PairAnswer answer = parsePairAnswer(said, status);
    if (answer.paired) return connectPaired(tools, console, clock, answer, discovers);
    // Only a wrong password is told apart, because adb says it both for a wrong code and for a
    // closed pairing screen.
    if (!answer.wrongPassword)
        return {{}, "Pairing with the phone at " + joining.address + " failed: " + printable(answer.said) + "."};
    std::optional<bool> offered = pairingOffered(tools, joining.address, discovers);
    // false means the screen is surely gone; true and unknown both reach the last message, which
    // adds the closed screen only when unknown.
    if (offered == false)
        return {{}, "Nothing waits for pairing at " + joining.address + ": the phone's pairing screen (" + kCodeScreen +
                        ") was closed or shows another address now; open it and use the IP address & Port and the "
                        "code it shows."};
    return {{}, std::string("The pairing code was not accepted") +
                    (offered ? "" : ", or the pairing screen was closed") + ": use the six digits that " + kCodeScreen +
                    " shows, while that screen is open."};
}

}  // namespace

std::optional<std::string> phoneAddress(const std::string& text, const std::string& defaultPort) {
    bool portGiven = text.find(':') != std::string::npos;
    if (!portGiven && defaultPort.empty()) return std::nullopt;
    std::optional<AdbServer> named = serverNamed(portGiven ? text : text + ":" + defaultPort);
    if (!named) return std::nullopt;
    return nameOf(*named);
}

bool isPairingCode(const std::string& text) {
    return text.size() == 6 && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string adbRelease(const std::vector<std::string>& lines) {
    const std::string start = "Version ";
    // Only the second line is read: "Version 34.0.5-debian" there gives "34.0.5-debian".
    if (lines.size() < 2 || lines[1].rfind(start, 0) != 0) return "";
    return trimmed(lines[1].substr(start.size()));
}

bool releaseCanPair(const std::string& release) {
    size_t digits = release.find_first_not_of("0123456789");
    std::string major = release.substr(0, digits);
    // Only the leading digits count: "34.0.5" gives 34 and passes. No leading digits, or more than
    // two, count as able to pair, which also keeps stoi from an empty or overlong number.
    return major.empty() || major.size() > 2 || std::stoi(major) >= 30;
}

PairAnswer parsePairAnswer(const std::vector<std::string>& lines, int status) {
    PairAnswer answer;
    for (const std::string& line : lines) {
        // "Successfully paired to 192.168.1.9:37015 [guid=adb-R58M-x1Yz]": the
        // guid runs to the line's last ']'.
        if (status == 0 && startsWith(line, "Successfully paired to ")) {
            size_t start = line.find(" [guid=");
            size_t end = line.rfind(']');
            answer.paired = true;
            // start + 7 skips " [guid=", and end must lie beyond it, so "[guid=]" leaves the guid
            // empty, which connectPaired then refuses through isGuid.
            if (start != std::string::npos && end != std::string::npos && end > start + 7)
                answer.guid = line.substr(start + 7, end - start - 7);
            return answer;
        }
        // wrongPassword holds once any line says it; said keeps the last line that is not blank,
        // trimmed.
        answer.wrongPassword = answer.wrongPassword || line.find("Wrong password") != std::string::npos;
        if (!trimmed(line).empty()) answer.said = trimmed(line);
    }
    // Without any such line, the failure messages that quote said still name something.
    if (answer.said.empty()) answer.said = "adb gave no answer";
    return answer;
}

Result<std::string> joinPhone(Runner& tools, DeviceConsole& console, platform::Clock& clock, const Joining& joining) {
    int status = 0;
    std::vector<std::string> version = outputLines(tools, adbVersionCommand(), &status);
    // Only a failure to start adb stops here; the version lines are kept for cannotPair, which the
    // Connect way never reaches.
    if (status == platform::kNotStarted)
        return {{}, "adb did not run: put adb (adb.exe on Windows) in the tools folder."};
    if (joining.way == Joining::Way::Connect) {
        ConnectAnswer answer = connectTo(tools, joining.address);
        if (answer.connection != Connection::Connected) return {{}, explainConnect(answer, joining.address)};
        // With connected set, awaitPhone never looks up a service: it waits for the serial that
        // adb connect gave.
        return awaitPhone(tools, console, clock, "", answer.serial);
    }
    if (Failure old = cannotPair(version)) return {{}, old};
    if (joining.way == Joining::Way::QrCode) return pairByQrCode(tools, console, clock);
    return pairByCode(tools, console, clock, joining);
}
