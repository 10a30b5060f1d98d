"""kvx.WithEvents: the sample control's events reach a Python handler's
OnXxx methods in order, and stop when disconnected."""
import gc
import unittest

import sample_instance  # noqa: F401
import kvx

PROGID = sample_instance.PROGID


class Recorder:
    def __init__(self):
        self.seen = []

    def OnMeasured(self, text, length):
        self.seen.append((text, length))


class EventsTest(unittest.TestCase):
    def test_events_arrive_in_order_until_disconnected(self):
        control = kvx.Dispatch(PROGID)
        recorder = Recorder()
        events = kvx.WithEvents(control, recorder)
        self.assertTrue(events.connected)
        self.assertIs(events.handler, recorder)
        for text in ("a", "bb", "ccc"):
            control.Measure(text)
        self.assertEqual(recorder.seen, [("a", 1), ("bb", 2), ("ccc", 3)])
        events.disconnect()
        self.assertFalse(events.connected)
        control.Measure("after")
        self.assertEqual(len(recorder.seen), 3)

    def test_two_handlers_both_hear_and_a_context_ends_one(self):
        control = kvx.Dispatch(PROGID)
        first, second = Recorder(), Recorder()
        kept = kvx.WithEvents(control, first)
        with kvx.WithEvents(control, second):
            control.Measure("one")
        control.Measure("two")
        self.assertEqual(first.seen, [("one", 3), ("two", 3)])
        self.assertEqual(second.seen, [("one", 3)])
        kept.disconnect()

    def test_a_handler_without_the_method_ignores_the_event(self):
        control = kvx.Dispatch(PROGID)
        with kvx.WithEvents(control, object()):
            self.assertEqual(control.Measure("x"), ("Sample: x", 1))

    def test_a_failing_handler_is_reported_and_the_call_goes_on(self):
        class Failing:
            def OnMeasured(self, text, length):
                raise RuntimeError("handler broke")

        import sys
        reported = []
        previous = sys.unraisablehook
        sys.unraisablehook = lambda info: reported.append(str(info.exc_value))
        try:
            control = kvx.Dispatch(PROGID)
            with kvx.WithEvents(control, Failing()):
                self.assertEqual(control.Measure("x"), ("Sample: x", 1))
        finally:
            sys.unraisablehook = previous
        self.assertEqual(reported, ["handler broke"])

    def test_dropping_the_connection_releases_control_and_handler(self):
        import weakref
        control = kvx.Dispatch(PROGID)
        recorder = Recorder()
        watch = weakref.ref(recorder)
        events = kvx.WithEvents(control, recorder)
        del recorder, events
        gc.collect()
        self.assertIsNone(watch(), "the handler is let go with the connection")
        control.Measure("unheard")
        del control
        gc.collect()
        probe = kvx.Dispatch(PROGID)
        self.assertEqual(probe.Instances, 1, "nothing holds the control any more")

    def test_an_object_without_events_is_refused(self):
        with self.assertRaises(TypeError):
            kvx.WithEvents("not an object", Recorder())


class PumpTest(unittest.TestCase):
    def test_pump_returns_and_quit_ends_run_with_its_code(self):
        self.assertTrue(kvx.pump(0))
        self.assertTrue(kvx.pump(0.05))
        kvx.quit(7)
        self.assertEqual(kvx.run(), 7)
        kvx.quit(3)
        self.assertFalse(kvx.pump(0.05))
        self.assertEqual(kvx.run(), 3, "a quit seen by pump is left for run")


if __name__ == "__main__":
    unittest.main()
