#pragma once
// acting/'s answer to the language folder's question about silent lines
// (language/LanguageServices.h): one acting command of a line's text parsed as an ActingCommand, so
// "{s 2.5}" gives a silent line of 2.5 seconds in both language systems. Installed at start-up.

#include "language/LanguageServices.h"

class ActingLineLength : public LanguageActingServices {
public:
    ParsedCommand ParseActingCommand(const String& command, const String& actor, float& lineLength) override;
};
