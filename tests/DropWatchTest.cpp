// Files dropped from the file manager: the watcher's states and the paths
// as they arrive.

#include "tests/UiSupport.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSysInfo>
#include <QTreeWidget>
#include <QUrl>

#include "ui/qt/DropWatch.h"
#include "ui/qt/MainWindow.h"

using umorvek::test::Child;

namespace {

using V = std::vector<std::string>;

// Delivers a drop of file URLs as the file manager would; true if taken.
bool Drop(QWidget* Target, const QByteArray& UriList)
{
    QMimeData Data;
    Data.setData("text/uri-list", UriList);
    QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    if (!Enter.isAccepted() || !Target->acceptDrops())
        return false;
    QDropEvent DropEvent(QPointF(7, 9), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &DropEvent);
    return DropEvent.isAccepted();
}

// A drag or drop whose source proposes a given action; Qt gives the proposed
// action no setter, it comes from the platform's drag.
template <class Event>
struct Proposing : Event {
    Proposing(Qt::DropAction Proposed, Qt::DropActions Possible, const QMimeData* Data)
        : Event(QPoint(7, 9), Possible, Data, Qt::LeftButton, Qt::NoModifier)
    {
        this->m_defaultAction = this->m_dropAction = Proposed;
    }
};

QWidget* Surface(QWidget* Control)
{
    auto* Area = qobject_cast<QAbstractScrollArea*>(Control);
    return Area != nullptr ? Area->viewport() : Control;
}

struct WatchFixture : ::testing::Test {
    WatchFixture()
    {
        First.show();
        Second.show();
        Watch.OnFilesDropped = [this](TDropWatch*, int X, int Y, const V& Files) {
            Points.emplace_back(X, Y);
            Dropped.insert(Dropped.end(), Files.begin(), Files.end());
        };
        Watch.OnDropRefused = [this](TDropWatch*, const V& Links) {
            Refused.insert(Refused.end(), Links.begin(), Links.end());
        };
    }
    QListWidget First, Second;
    TDropWatch Watch{nullptr};
    std::vector<std::pair<int, int>> Points;
    V Dropped, Refused;
};

} // namespace

// This machine by its own name is this machine; another host, or another
// scheme, is refused and kept as dropped, to be named.
TEST(DropWatchPaths, UriListToBytes)
{
    const std::string Long = "/tmp/" + std::string(300, 'L');
    const QByteArray List = "# comment\r\n"
                            "file:///tmp/a%20b.txt\r\n"
                            "file:///tmp/%C3%A9t%C3%A9\r\n"
                            "file:///tmp/raw%FF%FEbytes\r\n"
                            "http://example.invalid/not-a-file\r\n"
                            "file://localhost/tmp/host\r\n"
                            "file://LocalHost/tmp/Host\r\n"
                            "file://thisbox/tmp/own%20name\r\n"
                            "file://ThisBox/tmp/own%FFcase\r\n"
                            "file://otherhost/tmp/x.txt\r\n"
                            "file://192.168.1.2/tmp/y.txt\r\n"
                            "file://thisbox.example/tmp/z.txt\r\n"
                            "file://" + QByteArray::fromStdString(Long) + "\r\n";
    const TUriList Names = TDropWatch::ReadUriList(List, "thisbox");
    EXPECT_EQ(Names.Paths, (V{"/tmp/a b.txt", "/tmp/\xC3\xA9t\xC3\xA9", "/tmp/raw\xFF\xFE" "bytes", "/tmp/host",
                              "/tmp/Host", "/tmp/own name", "/tmp/own\xFF" "case", Long}));
    EXPECT_EQ(Names.Refused, (V{"http://example.invalid/not-a-file", "file://otherhost/tmp/x.txt",
                                "file://192.168.1.2/tmp/y.txt", "file://thisbox.example/tmp/z.txt"}));
    EXPECT_EQ(TDropWatch::ReadUriList("file://thisbox/tmp/a\n", "").Refused, V{"file://thisbox/tmp/a"})
        << "a machine without a name has no host of its own";
}

TEST_F(WatchFixture, StatesAndTargets)
{
    EXPECT_FALSE(Watch.Enabled());
    EXPECT_FALSE(Watch.Attached());
    EXPECT_FALSE(Drop(Surface(&First), "file:///a\n")) << "nothing is watched yet";

    Watch.SetWatchControl(&First);
    EXPECT_TRUE(Watch.Attached());
    EXPECT_FALSE(Drop(Surface(&First), "file:///a\n")) << "attached but not enabled";
    Watch.SetEnabled(true);
    EXPECT_TRUE(Drop(Surface(&First), "file:///a\nfile:///b\nfile:///c\n"));
    EXPECT_EQ(Dropped, (V{"/a", "/b", "/c"}));
    EXPECT_EQ(Points, (std::vector<std::pair<int, int>>{{7, 9}}));

    Watch.SetEnabled(false);
    EXPECT_FALSE(Drop(Surface(&First), "file:///d\n"));
    Watch.SetEnabled(true);
    EXPECT_TRUE(Drop(Surface(&First), "file:///e\n"));

    Watch.SetWatchControl(&Second);
    EXPECT_FALSE(Drop(Surface(&First), "file:///f\n")) << "the first control is given back";
    EXPECT_TRUE(Drop(Surface(&Second), "file:///g\n"));
    EXPECT_EQ(Dropped, (V{"/a", "/b", "/c", "/e", "/g"}));
}

// Taken as a move, a drop would let the file manager delete the originals.
TEST_F(WatchFixture, TakesCopiesOrLinksNeverMoves)
{
    Watch.SetEnabled(true);
    Watch.SetWatchControl(&First);
    QMimeData Data;
    Data.setData("text/uri-list", "file:///a\n");
    const auto Copy = Qt::CopyAction, Move = Qt::MoveAction, Link = Qt::LinkAction;
    const struct {
        Qt::DropAction Proposed;
        Qt::DropActions Possible;
        Qt::DropAction Taken; // IgnoreAction: refused
    } Cases[] = {
        {Copy, Copy | Move | Link, Copy},
        {Move, Copy | Move, Copy},
        {Move, Copy | Move | Link, Copy},
        {Move, Move | Link, Link},
        {Move, Move, Qt::IgnoreAction},
        {Link, Copy | Link, Link},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(::testing::Message() << "proposed " << Case.Proposed << ", possible " << Case.Possible.toInt());
        const bool Taken = Case.Taken != Qt::IgnoreAction;
        const auto Deliver = [&](QDropEvent&& Event) {
            QApplication::sendEvent(Surface(&First), &Event);
            EXPECT_EQ(Event.isAccepted(), Taken) << Event.type();
            if (Taken) {
                EXPECT_EQ(Event.dropAction(), Case.Taken) << Event.type();
            }
        };
        Dropped.clear();
        Deliver(Proposing<QDragEnterEvent>(Case.Proposed, Case.Possible, &Data));
        Deliver(Proposing<QDragMoveEvent>(Case.Proposed, Case.Possible, &Data));
        Deliver(Proposing<QDropEvent>(Case.Proposed, Case.Possible, &Data));
        EXPECT_EQ(Dropped, Taken ? V{"/a"} : V{});
    }
}

// A drop that brings no file of this machine is refused to its source, and
// its links are handed on to be named; one that brings some is taken.
TEST_F(WatchFixture, RefusedLinksAndTheSourceTold)
{
    Watch.SetEnabled(true);
    Watch.SetWatchControl(&First);
    const QByteArray Own = "file://" + QUrl::toAce(QSysInfo::machineHostName()) + "/x/own";
    const struct {
        QByteArray List;
        bool Taken;
        V Files, Links;
    } Cases[] = {
        {"file://elsewhere/x/a\nhttp://example.invalid/b\n", false, {},
         {"file://elsewhere/x/a", "http://example.invalid/b"}},
        {"file:///x/c\nfile://elsewhere/x/d\n", true, {"/x/c"}, {"file://elsewhere/x/d"}},
        {Own + "\n", true, {"/x/own"}, {}},
        {"# nothing but a comment\n", false, {}, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.List.toStdString());
        Dropped.clear();
        Refused.clear();
        Points.clear();
        QMimeData Data;
        Data.setData("text/uri-list", Case.List);
        Proposing<QDragEnterEvent> Enter(Qt::CopyAction, Qt::CopyAction | Qt::LinkAction, &Data);
        QApplication::sendEvent(Surface(&First), &Enter);
        EXPECT_TRUE(Enter.isAccepted()) << "a list of links is taken in, to be read at the drop";
        Proposing<QDropEvent> Event(Qt::CopyAction, Qt::CopyAction | Qt::LinkAction, &Data);
        QApplication::sendEvent(Surface(&First), &Event);
        EXPECT_EQ(Event.isAccepted(), Case.Taken);
        EXPECT_EQ(Event.dropAction(), Case.Taken ? Qt::CopyAction : Qt::IgnoreAction);
        EXPECT_EQ(Dropped, Case.Files);
        EXPECT_EQ(Points.size(), Case.Files.empty() ? 0u : 1u) << "no file, no drop reported";
        EXPECT_EQ(Refused, Case.Links);
    }
}

TEST_F(WatchFixture, DropWithoutHandlerAndDetachOnDestruction)
{
    Watch.OnFilesDropped = nullptr;
    Watch.SetEnabled(true);
    Watch.SetWatchControl(&First);
    EXPECT_TRUE(Drop(Surface(&First), "file:///a\n"));
    {
        TDropWatch Short(nullptr);
        Short.SetEnabled(true);
        Short.SetWatchControl(&Second);
        EXPECT_TRUE(Surface(&Second)->acceptDrops());
    }
    EXPECT_FALSE(Surface(&Second)->acceptDrops());
    auto* Doomed = new QListWidget;
    Watch.SetWatchControl(Doomed);
    delete Doomed;
    EXPECT_FALSE(Watch.Attached());
}

TEST(MainWindowDrops, OnTheListOnlyAndInOrder)
{
    TForm1 Window;
    Window.show();
    EXPECT_TRUE(Drop(Surface(&Child<QTreeWidget>(Window, "ListView1")),
                     "file:///x/one\nfile:///x/two%20words\nfile:///x/%FFthree\n"));
    EXPECT_EQ(Window.FileList(), (V{"/x/one", "/x/two words", "/x/\xFFthree"}));
    EXPECT_FALSE(Drop(Surface(&Child<QPlainTextEdit>(Window, "Memo1")), "file:///x/four\n"));
    EXPECT_FALSE(Drop(&Child<QWidget>(Window, "Panel1"), "file:///x/five\n"));
    EXPECT_EQ(Window.FileList().size(), 3u);
    // What is refused is named in the log, once.
    EXPECT_FALSE(Drop(Surface(&Child<QTreeWidget>(Window, "ListView1")), "file://elsewhere/x/six\n"));
    EXPECT_EQ(Window.FileList().size(), 3u);
    const QStringList Log = Child<QPlainTextEdit>(Window, "Memo1").toPlainText().split('\n');
    EXPECT_EQ(Log.back(), "Not added, not a file on this machine: file://elsewhere/x/six");
    EXPECT_EQ(Log.count("Not added, not a file on this machine: file://elsewhere/x/six"), 1);
}

// A file dialog's URLs (the portal's and GTK's, for names that are not UTF-8
// too) reach the list as the bytes they name, as a drop's do.
TEST(DropWatchPaths, ADialogsUrlGivesThePathsBytes)
{
    EXPECT_EQ(TDropWatch::LocalPathBytes(QUrl::fromEncoded("file:///tmp/lat%E9in.txt")), "/tmp/lat\xE9in.txt");
    EXPECT_EQ(TDropWatch::LocalPathBytes(QUrl::fromEncoded("file:///tmp/%C3%A9t%C3%A9%20x")), "/tmp/\xC3\xA9t\xC3\xA9 x");
    EXPECT_EQ(TDropWatch::LocalPathBytes(QUrl::fromLocalFile("/tmp/a#b?c%d")), "/tmp/a#b?c%d");
}
