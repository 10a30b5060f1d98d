"""kvx.Dispatch against the sample control: members by name, [out]
parameters, conversions, failures, type information and references."""
import datetime
import gc
import unittest

import sample_instance  # noqa: F401  (chooses the instance before kvx loads)
import kvx

PROGID = sample_instance.PROGID

# The sample control's own type tags, as TypeOf reports them.
VT_I4, VT_R8, VT_DATE, VT_BSTR, VT_DISPATCH, VT_BOOL, VT_EMPTY, VT_I8 = 3, 5, 7, 8, 9, 11, 0, 20


def instances():
    """How many sample controls live, counted by the server, not this one."""
    probe = kvx.Dispatch(PROGID)
    count = probe.Instances - 1
    del probe
    return count


class MembersTest(unittest.TestCase):
    def setUp(self):
        self.control = kvx.Dispatch(PROGID)

    def test_properties_read_and_write_as_attributes_ignoring_case(self):
        self.assertEqual(self.control.Caption, "Sample")
        self.control.Caption = "Dock 4"
        self.assertEqual(self.control.caption, "Dock 4")
        self.control.COUNT = 17
        self.assertEqual(self.control.Count, 17)

    def test_a_method_returns_its_result_then_its_out_parameters(self):
        self.control.Caption = "Bay"
        self.assertEqual(self.control.Measure("crate"), ("Bay: crate", 5))
        measure = self.control.Measure
        self.assertEqual(measure(""), ("Bay: ", 0))

    def test_created_by_clsid_as_by_progid(self):
        by_clsid = kvx.Dispatch(sample_instance.CLSID)
        self.assertEqual(by_clsid.Caption, "Sample")

    def test_an_object_property_is_a_wrapped_object_and_identity_holds(self):
        other = kvx.Dispatch(PROGID)
        other.Caption = "other"
        echoed = self.control.Echo(other)
        self.assertIsInstance(echoed, kvx.DispatchObject)
        self.assertEqual(echoed.Caption, "other")
        self.assertEqual(echoed, other)
        self.assertNotEqual(echoed, self.control)
        self.assertEqual(hash(echoed), hash(other))


class ConversionsTest(unittest.TestCase):
    """Each Python value goes in with a type tag and comes back as itself."""

    TABLE = [
        # value, type tag on arrival, value coming back
        (7, VT_I4, 7),
        (-2147483648, VT_I4, -2147483648),
        (2**40, VT_I8, 2**40),
        (2.5, VT_R8, 2.5),
        (True, VT_BOOL, True),
        (False, VT_BOOL, False),
        ("text with ü and 😀", VT_BSTR, "text with ü and 😀"),
        ("", VT_BSTR, ""),
        (None, VT_EMPTY, None),
        (datetime.datetime(2026, 12, 16, 17, 5, 30, 250000), VT_DATE,
         datetime.datetime(2026, 12, 16, 17, 5, 30, 250000)),
        (datetime.date(1899, 12, 30), VT_DATE, datetime.datetime(1899, 12, 30)),
    ]

    def test_values_round_trip_with_their_types(self):
        control = kvx.Dispatch(PROGID)
        for value, tag, back in self.TABLE:
            with self.subTest(value=value):
                self.assertEqual(control.TypeOf(value), tag)
                echoed = control.Echo(value)
                self.assertEqual(echoed, back)
                self.assertIs(type(echoed), type(back))

    def test_objects_go_in_as_dispatch(self):
        control = kvx.Dispatch(PROGID)
        self.assertEqual(control.TypeOf(control), VT_DISPATCH)

    def test_a_value_without_a_com_form_is_a_type_error(self):
        control = kvx.Dispatch(PROGID)
        for value in ([1], {"a": 1}, object(), b"bytes"):
            with self.subTest(value=value):
                with self.assertRaises(TypeError):
                    control.Echo(value)

    def test_a_property_converts_what_it_is_given(self):
        control = kvx.Dispatch(PROGID)
        control.Count = "42"
        self.assertEqual(control.Count, 42)
        control.Caption = 12
        self.assertEqual(control.Caption, "12")


class FailuresTest(unittest.TestCase):
    def test_failures_raise_com_error_with_the_objects_words(self):
        control = kvx.Dispatch(PROGID)
        E_INVALIDARG, DISP_E_TYPEMISMATCH = 0x80070057, 0x80020005
        cases = [
            # what, hresult, description contains, source, argerr
            (lambda: setattr(control, "Count", -1), E_INVALIDARG, "Count must not be negative",
             "KvxTest.SampleControl.1", None),
            (lambda: setattr(control, "Count", "many"), DISP_E_TYPEMISMATCH, "type mismatch", "", None),
        ]
        for action, hresult, description, source, argerr in cases:
            with self.subTest(hresult=hex(hresult)):
                with self.assertRaises(kvx.ComError) as caught:
                    action()
                error = caught.exception
                self.assertEqual(error.hresult, hresult)
                self.assertIn(description, error.description)
                self.assertEqual(error.source, source)
                self.assertEqual(error.argerr, argerr)
        self.assertEqual(control.Count, 0, "a refused value is not kept")

    def test_a_refused_argument_is_named_by_position(self):
        control = kvx.Dispatch(PROGID)
        with self.assertRaises(kvx.ComError) as caught:
            control.Measure(kvx.Dispatch(PROGID))
        self.assertEqual(caught.exception.hresult, 0x80020005)
        self.assertEqual(caught.exception.argerr, 1)

    def test_an_unknown_member_is_an_attribute_error(self):
        control = kvx.Dispatch(PROGID)
        self.assertFalse(hasattr(control, "NoSuchMember"))
        with self.assertRaises(AttributeError):
            control.NoSuchMember = 1

    def test_an_unregistered_progid_raises_com_error(self):
        with self.assertRaises(kvx.ComError) as caught:
            kvx.Dispatch("KvxTest.NotRegistered")
        self.assertIn("KvxTest.NotRegistered", str(caught.exception))
        self.assertTrue(caught.exception.hresult & 0x80000000)


class TypeInformationTest(unittest.TestCase):
    def test_dir_lists_the_members(self):
        control = kvx.Dispatch(PROGID)
        names = dir(control)
        for name in ("Caption", "Count", "Measure", "Echo", "TypeOf", "Instances"):
            self.assertIn(name, names)

    def test_help_shows_signatures_and_help_strings(self):
        import pydoc
        control = kvx.Dispatch(PROGID)
        text = pydoc.render_doc(control, renderer=pydoc.plaintext)
        self.assertIn("Measure(text, [out] length) -> BSTR", text)
        self.assertIn("gives the value back as it arrived", text)
        self.assertIn("Instances -> I4 [read-only property]", text)
        self.assertEqual(control.Measure.__doc__, "Measure(text, [out] length) -> BSTR\n\nmethod Measure")

    def test_objects_of_one_interface_share_one_class(self):
        self.assertIs(type(kvx.Dispatch(PROGID)), type(kvx.Dispatch(PROGID)))
        self.assertEqual(type(kvx.Dispatch(PROGID)).__name__, "ISampleControl")


class ReferencesTest(unittest.TestCase):
    """The server counts its own objects: each Python object holds its COM
    object exactly as long as it lives."""

    def test_objects_are_released_when_collected_and_not_before(self):
        self.assertEqual(instances(), 0)
        control = kvx.Dispatch(PROGID)
        member = control.Measure
        echoed = control.Echo(control)
        self.assertEqual(instances(), 1)
        del control
        gc.collect()
        self.assertEqual(instances(), 1, "a bound member and an echoed object still hold it")
        self.assertEqual(member("x")[1], 1)
        del member
        gc.collect()
        self.assertEqual(echoed.Caption, "Sample")
        del echoed
        gc.collect()
        self.assertEqual(instances(), 0)

    def test_many_calls_leave_no_reference_behind(self):
        control = kvx.Dispatch(PROGID)
        for _ in range(200):
            control.Echo(control)
            control.Measure("abc")
            try:
                control.Count = -1
            except kvx.ComError:
                pass
        del control
        gc.collect()
        self.assertEqual(instances(), 0)


class StatusTest(unittest.TestCase):
    def test_status_codes_have_names_and_text(self):
        codes = kvx.status_codes()
        self.assertGreater(len(codes), 10)
        name, value = next(iter(codes.items()))
        self.assertTrue(kvx.status_text(value))
        short = name.split(".", 1)[1]
        if sum(1 for n in codes if n.split(".", 1)[1] == short) == 1:
            self.assertEqual(getattr(kvx, short), value)
        self.assertIn("0x", kvx.status_text(0xE0FF0FFF))

    def test_home_is_the_instance(self):
        self.assertEqual(kvx.home(), sample_instance.HOME)


if __name__ == "__main__":
    unittest.main()
