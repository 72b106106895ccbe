import { bitIdentityTests, crsBitTests, unreducedTests } from "./bits.js";

bitIdentityTests(true);
unreducedTests(true);
crsBitTests(true);
