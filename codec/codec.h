// The key-picture codec: the arithmetic that ties a perm key to its picture,
// and the grey ramp palette the pictures are drawn in.
#pragma once

#include <gd.h>
#include <gmp.h>

#include <vector>

// Initialises `result` and sets it to C^cell + 1, the rate of change of the cell.
void m_rate_of_change(mpz_t result, int cell, int colours);

// Sets the initialised `result` to floor(key / (rate - 1)): how often the cell
// whose rate of change is `rate` has changed on the way from key 0 to `key`.
void m_times_cell_has_changed(mpz_t result, const mpz_t rate, const mpz_t key);

// keyrender's table of rates of change: entry i holds C^i + 1 for the run's
// colour count. keyrender fills it before decoding and releases it afterwards.
extern int iNum;
extern mpz_t* pmROC;

// The digit of `cell` in `key` written in base C, least significant first,
// with floor division, so any key gives the digit of its residue. Both forms
// store the digit in *result and return 0.
namespace table_form {
// Reads the cell's rate of change from pmROC.
int pixel_from_perm(int* result, int cell, int colours, const mpz_t key);
}
namespace on_demand {
// Makes the cell's rate of change on every call; keeps no table.
int pixel_from_perm(int* result, int cell, int colours, const mpz_t key);
}

struct PaletteColour {
    int red, green, blue;
};

// An upper bound of the bytes libgd takes for a palette picture of width x
// height: for each row its W bytes, their allocation's header and rounding,
// and the row's pointer.
double palette_picture_bytes(double width, double height);

// Allocates the grey ramp palette on a fresh palette picture, printing one
// line per entry, and hands back the C colours in palette index order.
std::vector<PaletteColour> palette_init(gdImagePtr picture, int colours);
