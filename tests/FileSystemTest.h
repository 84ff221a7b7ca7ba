#pragma once
// What the tests of the file-system layer share, on either system.

#include <functional>
#include <string>
#include <vector>

#include "tests/TestSupport.h"

namespace umorvek::test {

inline platform::TFileSystem& Fs() { return platform::SystemFileSystem(); }

// The code of the I/O error that Action throws; 0 when it throws none.
inline int CodeOf(const std::function<void()>& Action)
{
    try {
        Action();
    } catch (const platform::TIoError& Error) {
        return Error.Code();
    }
    return 0;
}

class FileSystemTest : public TempDirTest {
protected:
    // What Find yields for Name in the test's folder, by name.
    std::vector<std::string> Found(const std::string& Name, platform::TSearchKind Kind = platform::TSearchKind::Files)
    {
        std::vector<std::string> Names;
        for (const platform::TFoundFile& File : Fs().OpenDirectory(Dir.string())->Find(Name, Kind))
            Names.push_back(File.Name);
        return Names;
    }
    platform::TFileId IdOfName(const std::string& Name) { return Fs().IdOf(PathOf(Name)).value(); }
};

} // namespace umorvek::test
