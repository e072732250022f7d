#pragma once
// A painted dial from 0 to 100: eleven labelled major ticks with three minor ticks between
// them on a scale from 225 degrees (0) clockwise to 315 degrees (100), green, yellow and red
// bands of 30 % each, and a needle at the value.
#include <QWidget>

class TztDialGauge : public QWidget {
    Q_OBJECT
public:
    explicit TztDialGauge(QWidget* parent = nullptr);
    double Value() const { return value_; }
    void SetValue(double value); // kept within 0 to 100

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double value_ = 0;
};
