#include "operations/RunOperation.h"

#include "operations/Crypt.h"
#include "operations/Hash.h"
#include "operations/Wipe.h"

namespace umorvek {

void RunOperation(TRunState& State, TOperationKind Kind)
{
    State.WipeSucceeded = false;
    State.RemoveWipedDirectory = true;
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

} // namespace umorvek
