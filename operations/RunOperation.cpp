#include "operations/RunOperation.h"

#include "operations/Hash.h"

namespace umorvek {

void RunOperation(TRunState& State, TOperationKind Kind)
{
    State.WipeSucceeded = false;
    State.RemoveWipedDirectory = true;
    switch (Kind) {
    case opHash:
        HashListedFiles(State);
        break;
    default:
        break;
    }
}

} // namespace umorvek
