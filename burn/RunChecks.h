// The boxes and checks of Start that every run which burns a disc shares,
// the disc builder's and the burn task's alike (the convert window's run
// takes the first ones too). Each asks through the run's observer.
#pragma once

#include <QString>
#include <optional>

#include "burn/RunObserver.h"

// A box with OK; the run goes on when it is closed.
void Inform(const RunObserver& observer, const QString& text, TMsgDlgType type);
// A box with Yes and No; true for Yes.
bool Confirm(const RunObserver& observer, const QString& text, TMsgDlgType type);

// Creates the folder when missing; false after the error box.
bool CreateFolder(const RunObserver& observer, const QString& folder, const QString& failureText);

// A new run may start only when no job of an ended one still uses its
// files; false after telling the user.
bool NoJobStillEnding(const RunObserver& observer, bool ending);
// A run burns only with a drive selected; false after telling the user.
bool BurnerSelected(const RunObserver& observer, bool selected);
// The volume name the run goes on with. An empty one, or one of blanks only
// (it would name a disc no differently), is the user's call and then counts
// as empty; with `namesFiles`, one that would name files elsewhere is
// refused. Nothing after the box that stops the run.
std::optional<QString> AcceptedVolume(const RunObserver& observer, const QString& volume,
                                      bool namesFiles);
