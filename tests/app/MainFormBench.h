#pragma once

#include "app/TMainForm.h"
#include "nfc/CR95HF.h"
#include "nfc/FrameTrace.h"
#include "sim/SimDetector.h"
#include "sim/SimTag.h"
#include "support/TestContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

#include <deque>
#include <memory>

namespace zt::test {

// One line of the frame trace.
struct TraceLine {
    double ms = 0;
    HidHandle reader = 0;
    bool out = false;
    QByteArray bytes;
};

// The main window on simulated readers and a virtual clock, with a frame
// trace of everything sent and received.
struct MainFormBench {
    TestContext t;
    std::unique_ptr<FrameTrace> trace;
    std::unique_ptr<TMainForm> form;
    std::deque<sim::SimTag> tags;
    std::deque<sim::SimDetector> detectors;

    explicit MainFormBench(int language = 1, bool manufacturing = false)
    {
        t.writeLanguage(language);
        t.ctx.manufacturing = manufacturing;
        trace = std::make_unique<FrameTrace>(t.clock, t.dir.filePath(QStringLiteral("frames.trace")));
        t.hid.setTrace(trace.get());
    }
    ~MainFormBench()
    {
        form.reset();
        processDeletes();
        t.hid.setTrace(nullptr);
    }

    void create()
    {
        form = std::make_unique<TMainForm>(t.ctx);
        form->show();
    }
    // Creates the window if needed and delivers the start-up device change.
    void start()
    {
        if (!form)
            create();
        t.hid.start();
        t.clock.advance(0);
    }
    void advance(std::int64_t ms) { t.clock.advance(ms); }

    // A reader (not yet announced) with a detector's tag whose UID carries `serial`.
    sim::SimReader& plugReaderWithTag(std::uint32_t serial = 0x00A1B2C3, bool notify = false)
    {
        sim::SimReader& r = t.hid.plugReader(notify);
        tags.emplace_back();
        tags.back().setUid(sim::SimTag::stUid(serial));
        detectors.emplace_back();
        r.setTag(&tags.back(), &detectors.back());
        return r;
    }

    // Runs until discovery has handed over to tag polling.
    bool runDiscovery(std::int64_t limitMs = 5000)
    {
        return t.clock.runUntil([this] { return !form->discoveryTimer().isActive() && form->pollTimer().isActive(); },
                                limitMs);
    }

    static void processDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    [[nodiscard]] QList<TraceLine> traceLines() const
    {
        QList<TraceLine> out;
        QFile f(t.dir.filePath(QStringLiteral("frames.trace")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        while (!f.atEnd()) {
            const QList<QByteArray> parts = f.readLine().trimmed().split(' ');
            // Frames only: NOTE lines are the HID layer's own words.
            if (parts.size() < 3 || (parts[2] != "OUT" && parts[2] != "IN"))
                continue;
            TraceLine l;
            l.ms = parts[0].toDouble();
            l.reader = parts[1].toUInt();
            l.out = parts[2] == "OUT";
            l.bytes = QByteArray::fromHex(parts.mid(3).join());
            out.append(l);
        }
        return out;
    }
    // The trace's NOTE lines, without time and reader.
    [[nodiscard]] QStringList traceNotes() const
    {
        QStringList out;
        QFile f(t.dir.filePath(QStringLiteral("frames.trace")));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return out;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine().trimmed());
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() > 3 && parts[2] == QLatin1String("NOTE"))
                out.append(parts.mid(3).join(QLatin1Char(' ')));
        }
        return out;
    }
    [[nodiscard]] QList<TraceLine> sent() const
    {
        QList<TraceLine> out;
        for (const TraceLine& l : traceLines())
            if (l.out)
                out.append(l);
        return out;
    }
};

// Discovery frames as the reader must receive them: padded with 0xCC to 64 bytes.
inline QByteArray discoveryFrame(const QByteArray& hex)
{
    QByteArray f = QByteArray::fromHex(hex);
    f.append(64 - f.size(), char(0xCC));
    return f;
}
inline const QByteArray kBoardBC = discoveryFrame("02BC");
inline const QByteArray kBoardB2 = discoveryFrame("02B2");
inline const QByteArray kBoardBD = discoveryFrame("02BD");
inline const QByteArray kEcho = discoveryFrame("0155");
inline const QByteArray kFieldOn = discoveryFrame("010202010D");
inline const QByteArray kSystemInformation = discoveryFrame("010402022B");

// Short names of the discovery frames, for readable sequence checks.
inline QString frameName(const QByteArray& f)
{
    if (f == kBoardBC) return QStringLiteral("BC");
    if (f == kBoardB2) return QStringLiteral("B2");
    if (f == kBoardBD) return QStringLiteral("BD");
    if (f == kEcho) return QStringLiteral("echo");
    if (f == kFieldOn) return QStringLiteral("on");
    if (f == kSystemInformation) return QStringLiteral("info");
    return QString::fromLatin1(f.left(6).toHex(' '));
}
inline QStringList frameNames(const QList<QByteArray>& frames)
{
    QStringList out;
    for (const QByteArray& f : frames)
        out << frameName(f);
    return out;
}

} // namespace zt::test
