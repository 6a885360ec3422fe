// The acting-command parser: the input, as the text of a command, parsed for a speaker with no
// style guide and for none, then every parameter read as a number.
#include "FuzzSupport.h"

#include "acting/ActingCommand.h"

ZQ_FUZZ_TARGET(ActingCommand, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    const String text(reinterpret_cast<const char*>(data), size);
    for (const char* speaker : {"", "MAX"}) {
        ActingCommand command(text, speaker);
        for (const auto& param : command.mCommandParams) {
            float value = 0.0f;
            command.GetParameterByName(param.first, value);
        }
    }
    zqfuzz::End();
    return 0;
}
