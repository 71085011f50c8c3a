#!/usr/bin/perl
# The now-playing adapter's entry point: the first argument is the adapter's framework directory,
# which holds the MPRIS bridge program; every further argument goes to that program unchanged.
#   mediaremote-adapter.pl FRAMEWORK stream [--micros] [--debounce=MS]
#   mediaremote-adapter.pl FRAMEWORK send 0|1|2|3|4|5
#   mediaremote-adapter.pl FRAMEWORK seek MICROS
# The bridge replaces this process (same process id), so whoever started the script can stop the
# stream with a signal to the id it knows. It runs under the script's path as its first argument, so
# that a stream left over from an earlier run can still be recognised by its arguments.
use strict;
use warnings;

my $bridge_name = 'mpris-bridge';

sub fail {
    print STDERR "mediaremote-adapter: @_\n";
    exit 1;
}

my $framework = shift @ARGV;
fail('usage: mediaremote-adapter.pl FRAMEWORK stream|send|seek ...') unless defined $framework && length $framework;
fail("framework directory not found: $framework") unless -d $framework;

my $bridge = "$framework/$bridge_name";
fail("bridge program missing from the framework: $bridge") unless -f $bridge;
fail("bridge program is not executable: $bridge") unless -x $bridge;

# The block form never involves a shell, whatever the arguments hold.
exec { $bridge } $0, @ARGV or fail("cannot run $bridge: $!");
