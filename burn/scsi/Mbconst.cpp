/*
 * Turns message identifiers of the CD-writing units into text. One table, built at first use,
 * holds the general messages and the additional sense texts pulled in from a definition list.
 * LoadResString looks a text up, FormatResString fills its placeholders, and
 * AdditionalSenseMessage turns a sense code pair into a message record only when the table has a
 * text for it.
 */
#include "burn/scsi/Mbconst.h"

#include <unordered_map>

namespace {

const std::unordered_map<int, const char*>& StringTable() {
  // A function-local static is built once, on the first call, even when several threads ask
  // together, and is ready for callers that run during static initialisation. It stores pointers,
  // so the texts must be literals or live as long as the program.
  static const std::unordered_map<int, const char*> table = [] {
    std::unordered_map<int, const char*> t = {
        {ERR_NONE.Identifier, ""},
        {ERR_UNKNOWN.Identifier, "UNKNOWN"},
        {ERR_INVALIDREQUEST.Identifier, "INVALID REQUEST"},
        {ERR_INVALIDHA.Identifier, "INVALID HOST ADAPTER"},
        {ERR_NODEVICE.Identifier, "NO DEVICE"},
        {ERR_INVALIDSRB.Identifier, "INVALID SRB"},
        {ERR_BUFFERALIGNMENT.Identifier, "BUFFER ALIGNMENT"},
        {ERR_ASPIBUSY.Identifier, "ASPI IS BUSY"},
        {ERR_BUFFERTOOBIG.Identifier, "BUFFER TOO BIG"},
        {ERR_TIMEOUT.Identifier, "COMMAND TIMEOUT"},
        {ERR_SRBTIMEOUT.Identifier, "SRB TIMEOUT"},
        {ERR_MESSAGEREJECT.Identifier, "MESSAGE REJECT"},
        {ERR_BUSRESET.Identifier, "BUS RESET"},
        {ERR_PARITYERR.Identifier, "PARITY ERROR"},
        {ERR_REQUESTSENSEFAILED.Identifier, "REQUEST SENSE FAILED"},
        {ERR_SELECTIONTIMEOUT.Identifier, "SELECTION TIMEOUT"},
        {ERR_DATAOVERRUN.Identifier, "DATA OVERRUN"},
        {ERR_UNEXPECTEDBUSFREE.Identifier, "UNEXPECTED BUS FREE"},
        {ERR_CHECKCONDITION.Identifier, "CHECK CONDITION"},
        {ERR_TARGETBUSY.Identifier, "TARGET BUSY"},
        {ERR_TARGETCONFLICT.Identifier, "TARGET RESERVATION CONFLICT"},
        {ERR_QUEFULL.Identifier, "TARGET QUEUE FULL"},
        {ERR_SYSTEMABORT.Identifier, "COMMAND ABORTED BY THE SYSTEM"},
        {ERR_RECOVEREDERROR.Identifier, "RECOVERED ERROR"},
        {ERR_NOTREADY.Identifier, "NOT READY"},
        {ERR_MEDIUMERROR.Identifier, "MEDIUM ERROR"},
        {ERR_HARDWAREERROR.Identifier, "HARDWARE ERROR"},
        {ERR_ILLEGALREQUEST.Identifier, "ILLEGAL REQUEST"},
        {ERR_UNITATTENTION.Identifier, "UNIT ATTENTION"},
        {ERR_DATAPROTECT.Identifier, "DATA PROTECT"},
        {ERR_ERASECHECK.Identifier, "ERASE CHECK"},
        {ERR_COPYABORTED.Identifier, "COPYABORTED"},
        {ERR_ABORTEDCOMMAND.Identifier, "ABORTED COMMAND"},
        {ERR_VOLUMEOVERFLOW.Identifier, "VOLUME OVERFLOW"},
        {ERR_MISCOMPARE.Identifier, "MISCOMPARE"},
        {ERR_RESERVED.Identifier, "RESERVED"},
        {ERR_FILEMARK.Identifier, "FILEMARK"},
        {ERR_ENDOFMEDIA.Identifier, "END OF MEDIA"},
        {ERR_ILLEGALLENGTH.Identifier, "ILLEGAL LENGTH"},
        {ERR_ABORTED.Identifier, "OPERATION ABORTED BY USER"},
        {ERR_FILEINUSE.Identifier, "CAN'T OPEN FILE \"%s\" OR FILE IS IN USES BY OTHER SOFTWARE"},
        {ERR_DEVICEBUSY.Identifier, "WRITER BUSY/BUFFER FULL"},
        {ERR_WRITEERROR.Identifier, "WRITER ERROR"},
        {ERR_INVALIDDEVICE.Identifier, "INVALID DEVICE ID / NOT A CD OR DVD DRIVE"},
        {ERR_FILEREAD.Identifier, "CAN'T READ FILE \"%s\""},
        {CUESEND_ERR.Identifier, "SEND CUE SHEET FAILED"},
        {CUEFILE_ERR_1.Identifier, "UNEXPECTED END OF LINE"},
        {CUEFILE_ERR_2.Identifier, "INVALID FIELD \"%s\" IN PARAMETER LIST"},
        {CUEFILE_ERR_3.Identifier, "FILE NOT FOUND"},
        {CUEFILE_ERR_4.Identifier, "INVALID COMMAND \"%s\""},
        {CUEFILE_ERR_5.Identifier, "MISSING INDEX 01 IN TRACK %s"},
        {CUEBUILD_ERR.Identifier, "BUILD CUE SHEET FAILED"},
        {MSG_WRITESTART.Identifier, "STARTING WRITE PROCESS ON %s AT %s"},
        {MSG_ERASESTART.Identifier, "STARTING ERASE PROCESS ON %s AT %s"},
        {MSG_TESTWRITE.Identifier, "TEST/DUMMY WRITE"},
    };
// Each entry of the list becomes one emplace: arguments 04 and 01 would name the constant
// ERR_AS_04_01, which therefore has to be declared. The arguments are pasted as tokens, so they
// must be written exactly as in the constant's name. An identifier already in the table keeps its
// first text, since emplace does not overwrite.
#define MB_SENSE_TEXT(asc, ascq, text) t.emplace(ERR_AS_##asc##_##ascq.Identifier, text);
#include "burn/scsi/MbconstSense.def"
#undef MB_SENSE_TEXT
    return t;
  }();
  return table;
}

}  // namespace

std::string LoadResString(const TResStringRec& message) {
  const auto& table = StringTable();
  const auto it = table.find(message.Identifier);
  // An unknown identifier gives an empty string rather than an error, so a message added without a
  // table entry shows up as blank text.
  return it == table.end() ? std::string() : std::string(it->second);
}

// Fills the "%s" places from left to right. MSG_WRITESTART with "D:" and "8x" gives "STARTING
// WRITE PROCESS ON D: AT 8x". Surplus arguments are ignored, and places without an argument keep
// their "%s". No other format code is recognised.
std::string FormatResString(const TResStringRec& message,
                            std::initializer_list<std::string> arguments) {
  std::string text = LoadResString(message);
  std::size_t from = 0;
  for (const std::string& argument : arguments) {
    const auto at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, argument);
    // The search goes on behind the inserted text, so a file name that itself holds "%s" is not
    // filled by the next argument. In the example above the first place is at 26, and the search
    // resumes at 28.
    from = at + argument.size();
  }
  return text;
}

std::optional<TResStringRec> AdditionalSenseMessage(BYTE asc, BYTE ascq) {
  // The record carries just the identifier, which is enough for LoadResString to find the text
  // later. The computed identifier has to agree with those of the ERR_AS_ constants, or known
  // codes would be reported as having no message.
  const TResStringRec candidate{AdditionalSenseIdentifier(asc, ascq)};
  // Tests for the entry itself, so a caller can tell a code pair without a message from one that
  // has a text.
  if (StringTable().count(candidate.Identifier) == 0) return std::nullopt;
  return candidate;
}
