// The CD-writing units' message texts: named entries of the program's
// string table, loaded by name whenever they are used. All upper-case
// English; texts with "%s" are filled by their user.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "platform/win32/Win32Types.h"

struct TResStringRec {
  int Identifier;
};

// The text of a message; empty for ERR_NONE or an unknown entry.
std::string LoadResString(const TResStringRec& message);
// The text with each "%s" replaced by the next argument.
std::string FormatResString(const TResStringRec& message,
                            std::initializer_list<std::string> arguments);

// General.
inline constexpr TResStringRec ERR_NONE{1};
inline constexpr TResStringRec ERR_UNKNOWN{2};

// Request status texts.
inline constexpr TResStringRec ERR_INVALIDREQUEST{10};
inline constexpr TResStringRec ERR_INVALIDHA{11};
inline constexpr TResStringRec ERR_NODEVICE{12};
inline constexpr TResStringRec ERR_INVALIDSRB{13};
inline constexpr TResStringRec ERR_BUFFERALIGNMENT{14};
inline constexpr TResStringRec ERR_ASPIBUSY{15};
inline constexpr TResStringRec ERR_BUFFERTOOBIG{16};
inline constexpr TResStringRec ERR_TIMEOUT{17};
inline constexpr TResStringRec ERR_SRBTIMEOUT{18};
inline constexpr TResStringRec ERR_MESSAGEREJECT{19};
inline constexpr TResStringRec ERR_BUSRESET{20};
inline constexpr TResStringRec ERR_PARITYERR{21};
inline constexpr TResStringRec ERR_REQUESTSENSEFAILED{22};
inline constexpr TResStringRec ERR_SELECTIONTIMEOUT{23};
inline constexpr TResStringRec ERR_DATAOVERRUN{24};
inline constexpr TResStringRec ERR_UNEXPECTEDBUSFREE{25};
inline constexpr TResStringRec ERR_CHECKCONDITION{26};
inline constexpr TResStringRec ERR_TARGETBUSY{27};
inline constexpr TResStringRec ERR_TARGETCONFLICT{28};
inline constexpr TResStringRec ERR_QUEFULL{29};
// Ours: the system, not the user, ended the command.
inline constexpr TResStringRec ERR_SYSTEMABORT{30};

// Sense key texts.
inline constexpr TResStringRec ERR_RECOVEREDERROR{40};
inline constexpr TResStringRec ERR_NOTREADY{41};
inline constexpr TResStringRec ERR_MEDIUMERROR{42};
inline constexpr TResStringRec ERR_HARDWAREERROR{43};
inline constexpr TResStringRec ERR_ILLEGALREQUEST{44};
inline constexpr TResStringRec ERR_UNITATTENTION{45};
inline constexpr TResStringRec ERR_DATAPROTECT{46};
inline constexpr TResStringRec ERR_ERASECHECK{47};
inline constexpr TResStringRec ERR_COPYABORTED{48};
inline constexpr TResStringRec ERR_ABORTEDCOMMAND{49};
inline constexpr TResStringRec ERR_VOLUMEOVERFLOW{50};
inline constexpr TResStringRec ERR_MISCOMPARE{51};
inline constexpr TResStringRec ERR_RESERVED{52};
inline constexpr TResStringRec ERR_FILEMARK{53};
inline constexpr TResStringRec ERR_ENDOFMEDIA{54};
inline constexpr TResStringRec ERR_ILLEGALLENGTH{55};

// Writing, cue file and progress texts.
inline constexpr TResStringRec ERR_ABORTED{70};
inline constexpr TResStringRec ERR_FILEINUSE{71};
inline constexpr TResStringRec ERR_DEVICEBUSY{72};
inline constexpr TResStringRec ERR_WRITEERROR{73};
inline constexpr TResStringRec ERR_INVALIDDEVICE{74};
inline constexpr TResStringRec ERR_FILEREAD{75};
inline constexpr TResStringRec CUESEND_ERR{80};
inline constexpr TResStringRec CUEFILE_ERR_1{81};
inline constexpr TResStringRec CUEFILE_ERR_2{82};
inline constexpr TResStringRec CUEFILE_ERR_3{83};
inline constexpr TResStringRec CUEFILE_ERR_4{84};
inline constexpr TResStringRec CUEFILE_ERR_5{85};
// Not a drive's answer nor a cue file's fault: the image that loaded cannot
// be laid out as a cue sheet for the write method.
inline constexpr TResStringRec CUEBUILD_ERR{86};
inline constexpr TResStringRec MSG_WRITESTART{90};
inline constexpr TResStringRec MSG_ERASESTART{91};
inline constexpr TResStringRec MSG_TESTWRITE{92};

// Additional sense texts ERR_AS_<ASC>_<ASCQ>.
constexpr int AdditionalSenseIdentifier(int asc, int ascq) { return 0x10000 + asc * 256 + ascq; }
#define MB_SENSE_TEXT(asc, ascq, text)                  \
  inline constexpr TResStringRec ERR_AS_##asc##_##ascq{ \
      AdditionalSenseIdentifier(0x##asc, 0x##ascq)};
#include "burn/scsi/MbconstSense.def"
#undef MB_SENSE_TEXT

// The ERR_AS_ message of a pair; nothing when the pair has none.
std::optional<TResStringRec> AdditionalSenseMessage(BYTE asc, BYTE ascq);
