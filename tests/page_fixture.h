// Pages on the headless face: a copy of the shipped data directory, the
// firmware started as at power-on, and the main loop stepped by the test.
#pragma once

#include <string>

#include "common.h"
#include "harness.h"

class PageTest : public Headless {
protected:
    // Copies the shipped data directory into a scratch directory and makes
    // it the program's; the splash is skipped (`splash_delay` 0) unless a
    // test edits tx.ini before start().
    void SetUp() override;
    // Power-on up to the main loop, on the model the settings name; the
    // dialogs the radio opens on the way (the shipped models bind by
    // themselves) answered Ok at once, as the pilot would.
    void start();
    // The same, with those dialogs left open.
    void start_with_dialogs();
    // Loads model `n` and shows the main page, as a model change does.
    void load_model(int n);
    // Runs the tick and the main loop for `ms` milliseconds.
    void wait(u32 ms);
    // Press, 50 ms, release, 150 ms: one short press and its 100 ms pass.
    void tap(unsigned button);
    // Held for `ms`, then released, then 150 ms.
    void hold(unsigned button, u32 ms);
    // A file of the data directory ("tx.ini", "models/model1.ini").
    std::string data_path(const std::string &name) const;
    void write_data(const std::string &name, const std::string &text) const;

    TempDir dir;
};
