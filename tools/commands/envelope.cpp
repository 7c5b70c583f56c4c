// pendula-tool envelope: the compressed command envelopes of the server channel.
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "tools/ToolCommand.h"
#include "tools/commands/DataFiles.h"

namespace {

// Converts a command envelope between JSON text and compressed bytes, from standard input to
// standard output. Both directions parse into a CmdData and write it out again, so the result is
// that class's own form of the envelope and not a copy of the input text. runEnvelope picks the
// direction and passes the exit code through finish, which drains the autorelease pool after the
// work is done.
int runEnvelope(const std::vector<std::string>& arguments);

// The channel compresses every message at the best level, as the local run files are.
constexpr int kChannelCompressionLevel = 9;

const tool::ToolCommand kEnvelope{
    "envelope", "pack or unpack a command envelope as the server channel carries it",
    "usage: pendula-tool envelope pack < envelope.json > message.bin\n"
    "       pendula-tool envelope unpack < message.bin\n"
    "\n"
    "pack    reads envelope JSON on standard input and writes the compressed message bytes\n"
    "unpack  reads compressed message bytes on standard input and prints the envelope JSON\n"
    "\n"
    "Printed JSON is the envelope as the game and the server read and write it.\n"
    "Exit codes: 0 ok, 1 bad input, 2 bad usage.",
    runEnvelope};
PENDULA_TOOL_COMMAND(envelope, kEnvelope);

int badInput(const char* message) {
    std::fprintf(stderr, "pendula-tool envelope: %s\n", message);
    return tool::kExitBadInput;
}

int pack() {
    auto* envelope = CmdData::create();
    if (!envelope->fromJsonString(tool::data::readStandardInput()))
        return badInput("standard input is not a JSON object");
    const std::string bytes = Utils::compress_string(envelope->toJsonText(), kChannelCompressionLevel);
    // An empty result is the sign of failure here, so nothing is written to standard output in
    // that case.
    if (bytes.empty()) return badInput("compression failed");
    tool::data::writeStandardOutput(bytes);
    return tool::kExitOk;
}

int unpack() {
    const std::string bytes = tool::data::readStandardInput();
    const std::string json = Utils::decompress_string(bytes.data(), bytes.size());
    // Empty text counts as failure too, so a stream that inflates to nothing gets this same
    // message.
    if (json.empty()) return badInput("standard input is not a compressed message (it does not inflate)");
    auto* envelope = CmdData::create();
    if (!envelope->fromJsonString(json))
        return badInput("the message inflates to text that is not a JSON object");
    std::printf("%s\n", envelope->toJsonText().c_str());
    return tool::kExitOk;
}

int runEnvelope(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return tool::usageError(kEnvelope, args.empty() ? "missing action" : "too many arguments");
    // The argument is evaluated first, so the envelope is no longer in use when finish drains the
    // pool.
    if (args[0] == "pack") return tool::data::finish(pack());
    if (args[0] == "unpack") return tool::data::finish(unpack());
    return tool::usageError(kEnvelope, "unknown action '" + args[0] + "'");
}

}  // namespace
