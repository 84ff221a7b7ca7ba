#include "operations/RunOperation.h"

#include <new>

#include "operations/Crypt.h"
#include "operations/Hash.h"
#include "operations/Wipe.h"
#include "run/ListExpansion.h"

namespace umorvek {

void RunOperation(TRunState& State, TOperationKind Kind)
{
    // Cleared first, so results of an earlier run on the same state don't count for this one.
    State.WipeSucceeded = false;
    State.RemoveWipedDirectory = true;
    State.FailureLogged = false;
    switch (Kind) {
    case opEncrypt:
        EncryptListedFiles(State);
        break;
    case opDecrypt:
        DecryptListedFiles(State);
        break;
    case opHash:
        HashListedFiles(State);
        break;
    case opWipe:
        WipeListedFiles(State);
        break;
    default:
        break;
    }
}

bool ListTouchedFiles(TRunState& State, TOperationKind Kind, bool Verifying, const TTouch& Touch)
{
    if (!Verifying && Kind == opWipe)
        return ListWipedFiles(State, Touch);
    if (!Verifying && (Kind < opEncrypt || Kind > opWipe))
        return true;
    const auto Listed = [&](const platform::TFoundFile&) {
        Touch(false);
        return true;
    };
    return ExpandFileList(State, State, platform::TSearchKind::Files, Listed, nullptr,
                          Verifying ? TMissingEntry::GoOn : TMissingEntry::StopsTheRun);
}

std::string MessageOf(const std::exception& Error)
{
    if (dynamic_cast<const std::bad_alloc*>(&Error) != nullptr)
        return "Out of memory";
    return Error.what();
}

std::string WithFullStop(const std::string& Message)
{
    // Compared as unsigned, so a final UTF-8 byte above 0x7F gets a stop too; "failed" gains one,
    // "(5)" doesn't.
    if (!Message.empty() && static_cast<unsigned char>(Message.back()) > static_cast<unsigned char>('.'))
        return Message + '.';
    return Message;
}

} // namespace umorvek
