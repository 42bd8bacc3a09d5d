#pragma once

#include <juce_core/juce_core.h>

#include <iostream>

// The host check's ledger: every comparison prints one line and failures are counted, so a
// run shows all mismatches at once and the exit code says whether there was any.
class Constat
{
public:
    bool verifier (bool vrai, const juce::String& quoi, const juce::String& detail = {})
    {
        if (! vrai)
            ++echecs;

        std::cout << (vrai ? "  ok     " : "  ECHEC  ") << quoi.toStdString()
                  << (detail.isNotEmpty() ? "  [" + detail.toStdString() + "]" : std::string())
                  << std::endl;
        return vrai;
    }

    bool egal (const juce::String& obtenu, const juce::String& attendu, const juce::String& quoi)
    {
        return verifier (obtenu == attendu, quoi, "obtenu \"" + obtenu + "\", attendu \"" + attendu + "\"");
    }

    bool egal (juce::int64 obtenu, juce::int64 attendu, const juce::String& quoi)
    {
        return verifier (obtenu == attendu, quoi, "obtenu " + juce::String (obtenu) + ", attendu " + juce::String (attendu));
    }

    bool proche (double obtenu, double attendu, double tolerance, const juce::String& quoi, const juce::String& unite = {})
    {
        return verifier (std::abs (obtenu - attendu) <= tolerance, quoi,
                         "obtenu " + juce::String (obtenu, 6) + unite + ", attendu " + juce::String (attendu, 6) + unite
                             + " à " + juce::String (tolerance) + unite + " près");
    }

    void section (const juce::String& titre) { std::cout << titre.toStdString() << std::endl; }

    int nombreEchecs() const { return echecs; }

private:
    int echecs = 0;
};
