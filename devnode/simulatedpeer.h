#pragma once

#include <QString>

// One connection of the simulated peer set.
struct SimulatedPeer {
    int id = 0;
    QString addr;
    bool inbound = false;
    QString subver;
    qint64 conntime = 0;
    qint64 starting_height = 0;
    bool permanent = false;
};
