#pragma once

/** Receives progress as a fraction from 0 to 1; a negative value means indeterminate. */
class ProgressReporter
{
public:
    virtual void setProgress (double progress) = 0;

protected:
    ~ProgressReporter() = default;
};
