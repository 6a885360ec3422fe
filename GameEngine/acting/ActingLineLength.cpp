/*
 * Parses one acting command and reports whether it was no command, another command or a silent
 * one, with the silent line's length.
 */
#include "acting/ActingLineLength.h"

#include "acting/ActingCommand.h"

LanguageActingServices::ParsedCommand ActingLineLength::ParseActingCommand(const String& command, const String& actor,
                                                                           float& lineLength)
{
    ActingCommand parsed(command, actor);
    if (!parsed.mbAccepted)
        return eNotACommand;
    if (parsed.mCommandKind != ActingCommand::eSilent)
        return eOtherCommand;
    float seconds = 0.0f;
    // lineLength stays as passed when no length is stored.
    if (parsed.GetParameterByName(ActingCommand::msKeyLineLen, seconds))
        lineLength = seconds;
    return eSilentCommand;
}
