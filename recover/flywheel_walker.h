// A bit-cell decoding that keeps the tape's clock as a flywheel does: once
// it has a clock pulse, it looks for the next only in a window where one is
// due, and for a data pulse only at mid-cell, so a click between windows
// counts for nothing. Pulses are measured by their likeness to the
// recording's own pulse, learnt from its leader (a matched filter), and
// every decision is local: a pulse is one when it stands out of the noise
// of its own cell, a data pulse when it reaches half the height of the last
// few clock pulses, so the walk follows a dropout from one cell to the next.
// Where no clock pulse stands out, the cell is coasted through at its
// expected place and its bit is doubtful, not lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recover/streams.h"
#include "tape/bit_track.h"
#include "tape/pulse_speed.h"

// A cell's bit is in doubt: its data pulse stood near half the clock
// pulses' height, or the cell was coasted through, or a peak unlike a pulse
// stood at mid-cell.
constexpr std::uint8_t kMarginDoubt = 2;

// The matched filter's taps, from one working sample before a pulse's
// steepest rise: the rise and both lobes, 0.27 ms each, at the working rate.
constexpr std::size_t kShapeTaps = 8;

struct FlywheelWalker {
    double rate;              // working samples per second
    std::uint32_t factor;     // frames per working sample
    const PulseFlags* pulses;  // where the walk hunts for its first clock pulse
    BitTrack bits;
    std::vector<std::uint8_t> doubtful;  // per bit: kMarginDoubt or 0
    std::uint64_t origin = 0;  // the frame its clocks are counted from

    FlywheelWalker(double workingRate, std::uint32_t frames, const PulseFlags* hunt, const PulseSpeed& speed = kLevel1Speed);

    // Decodes the cells whose windows end before `limit`; with `last`, the
    // rest too.
    void walk(const SignalWindow& w, std::size_t limit, bool last);
    // The first place the walk may still read.
    std::size_t position() const;

private:
    struct Clock {
        std::size_t at = 0;
        double height = 0;
        double quiet = 0;  // the noise of the quiet part of its cell
        bool seen = false;  // else coasted through
    };
    Clock clockNear(const SignalWindow& w, double due, std::size_t first, std::size_t end) const;
    double quietOf(const SignalWindow& w, std::size_t clock, std::size_t end) const;
    void emit(const SignalWindow& w, const Clock& clock, const Clock& next, std::size_t end);
    // The filter's output at `count` places from `from` (the rise itself
    // while the shape is learnt), and the rises it reads, `count` +
    // kShapeTaps - 1 of them from one place before.
    void filter(const SignalWindow& w, std::size_t from, std::size_t count, float* rises, float* outs) const;
    // The place of the highest output in [from, to], and that output.
    std::size_t best(const SignalWindow& w, std::size_t from, std::size_t to, double& height, double& likeness) const;
    void learn(const SignalWindow& w, std::size_t clock);
    void unlock();
    // The cell measured on the leader from its clock pulse at `clock`; false
    // when the pulses after it are not a leader's.
    bool measureLeader(const SignalWindow& w, std::size_t clock, std::size_t end);
    // Where no clock pulse stood where one was due: the clock pulse of the
    // cell's pulses later in it (a pause, or pulses back after a gap), when
    // the cells after it keep that clock better than the one due.
    bool rephase(const SignalWindow& w, double due, std::size_t end, Clock& found) const;
    // How many of the `cells` clock pulses from `from` on, a cell apart, stand out.
    unsigned clocksStanding(const SignalWindow& w, double from, unsigned cells, std::size_t end) const;

    PulseSpeed speed;
    double period;         // working samples per cell
    double base;           // a cell of 4 ms
    double nominal;        // the cell the leader keeps, measured at each lock
    bool locked = false;
    Clock current;         // the cell whose bit is next
    std::size_t hunt = 1;  // unlocked: where the hunt goes on
    unsigned coasted = 0;  // cells coasted through in a row
    // The heights of the last clock pulses and the noise of the last cells' quiet parts, newest last.
    static constexpr std::size_t kRecentKept = 8;
    struct Recent {
        double values[kRecentKept] = {};
        std::size_t count = 0;
        double middle = 0;  // the median, made as each value is kept
        double median() const;
        void keep(double value, std::size_t most);
        void sort();
    };
    Recent heights, noises;
    // The pulse's shape: the sum of the rises around the leader's first clock pulses.
    double shape[kShapeTaps] = {};
    double shapeNorm = 0;  // of the learnt shape; 0 while it is learnt
    float taps[kShapeTaps] = {};    // the shape over its norm: the filter's taps
    unsigned learnt = 0;
};
